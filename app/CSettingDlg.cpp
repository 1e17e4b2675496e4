/*
 * Hosts the broadcast and sound pages in tabs with reset and apply buttons. Prepare loads both
 * pages and runs once per opening, from exec or from the first showEvent, guarded by m_bPrepared,
 * which each close clears. OnApply stores both pages and tidies the typed fields. It then writes
 * the user's server through the broadcast page's CKeptClientSettings, so the built-in server's
 * values are never saved, validates, and saves. Closing the dialog applies too. OnReset restores
 * the defaults, saves the controller's settings, has the host restart the engine and reloads both
 * pages.
 */
#include "app/CSettingDlg.h"

#include "app/CAboutDlg.h"
#include "app/CKeptClientSettings.h"
#include "app/COption.h"
#include "app/CSetBroadCastDlg.h"
#include "app/CSetSoundQualityDlg.h"
#include "app/CSettingDlgHost.h"
#include "app/MessageDlg.h"
#include "app/SettingsFileText.h"
#include "engine/stream/CDJDataMan.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "TavDJ";
// OK, with the icon of the main window's failure boxes.
constexpr int kFailureBox = 32;

// Cuts the tails that would make the homepage a download, however many
// there are.
QString WithoutProgramTails(QString url)
{
    // The loop handles stacked tails, and chop(4) removes exactly the four characters just
    // matched: "setup.exe.BIN" becomes "setup".
    while (url.endsWith(".exe", Qt::CaseInsensitive) || url.endsWith(".bin", Qt::CaseInsensitive))
        url.chop(4);
    return url;
}

bool IsPlaylistAddress(const QString& url)
{
    return url.isEmpty()
        || (url.startsWith("http://", Qt::CaseInsensitive) && url.endsWith(".pls", Qt::CaseInsensitive));
}

QPushButton* MakeButton(QWidget* pParent, int id, const char* text)
{
    auto* pButton = new QPushButton(QString::fromUtf8(text), pParent);
    pButton->setObjectName(QString::number(id));
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

CSettingDlg::CSettingDlg(
    COption& option, CDJDataMan& dj, CSettingDlgHost* pHost, platform::WaveOutBackend& output, QWidget* pParent)
    : QDialog(pParent)
    , m_option(option)
    , m_dj(dj)
    , m_pHost(pHost)
{
    setObjectName("132");
    setWindowTitle(QStringLiteral("환경 설정"));
    setWindowIcon(QApplication::windowIcon());

    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName("1000");
    m_pBroadcast = new CSetBroadCastDlg(option, dj, output, m_pTabs);
    m_pBroadcast->SetHost(pHost);
    m_pSound = new CSetSoundQualityDlg(dj, m_pTabs);
    m_pTabs->addTab(m_pBroadcast, QStringLiteral("방송 설정"));
    m_pTabs->addTab(m_pSound, QStringLiteral("음질 설정"));

    QPushButton* pIntroPage = MakeButton(this, 1064, "TavDJ 소개");
    // The object name gets a suffix, so this button does not answer to the plain number.
    pIntroPage->setObjectName("1064.IntroPage");
    m_pIntroPage = pIntroPage;
    QPushButton* pReset = MakeButton(this, 1065, "초기화");
    m_pReset = pReset;
    QPushButton* pApply = MakeButton(this, 1051, "확인");
    connect(pIntroPage, &QPushButton::clicked, this, [] { CAboutDlg::OpenIntroPage(); });
    connect(pReset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(pApply, &QPushButton::clicked, this, [this] { OnApply(); });

    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(pIntroPage);
    pButtons->addStretch();
    pButtons->addWidget(pReset);
    pButtons->addWidget(pApply);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs);
    pLayout->addLayout(pButtons);
}

CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::Prepare()
{
    m_pBroadcast->Load(m_bEditable);
    m_pSound->Load();
    // Any start page other than the sound page opens the broadcast page.
    m_pTabs->setCurrentIndex(m_nStartPage == kSoundPage ? kSoundPage : kBroadcastPage);
    m_pReset->setEnabled(m_bEditable);
    // Like the about box's link: without the maker's site there is no page.
    m_pIntroPage->setEnabled(!CAboutDlg::IntroPageUrl().empty());
    // Lets showEvent skip a second Prepare when exec has already run it.
    m_bPrepared = true;
}

int CSettingDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

void CSettingDlg::showEvent(QShowEvent* pEvent)
{
    if (!m_bPrepared)
        Prepare();
    QDialog::showEvent(pEvent);
}

void CSettingDlg::changeEvent(QEvent* pEvent)
{
    // Coming back to the front, the pages show their state at once.
    if (pEvent->type() == QEvent::ActivationChange && isActiveWindow())
        repaint();
    QDialog::changeEvent(pEvent);
}

bool CSettingDlg::OnApply()
{
    // While the broadcast page is testing, apply does nothing and returns false; reject ignores a
    // close in the same case.
    if (m_pBroadcast->IsTesting())
        return false;
    m_pBroadcast->Store();
    m_pSound->Store();

    auto* pAddress = m_pBroadcast->findChild<QLineEdit*>("1028");
    auto* pPassword = m_pBroadcast->findChild<QLineEdit*>("1004");
    auto* pHomepage = m_pBroadcast->findChild<QLineEdit*>("1006");
    auto* pListenUrl = m_pBroadcast->findChild<QLineEdit*>("1007");
    const QString address = pAddress->text().trimmed();
    // The trimmed text is written back so the fields show what is stored.
    pAddress->setText(address);
    pPassword->setText(pPassword->text().trimmed());
    m_pBroadcast->StoreStationFields();
    // The homepage is not trimmed; only its program tails are cut.
    const QString homepage = WithoutProgramTails(pHomepage->text());
    pHomepage->setText(homepage);
    const QString listenUrl = pListenUrl->text().trimmed();
    pListenUrl->setText(listenUrl);

    m_option.m_strNationalAddress = address.toStdString();
    // While the built-in server runs, the user's server is kept aside: the
    // engine stays on the loopback, and only the user's values are saved.
    CKeptClientSettings& kept = m_pBroadcast->KeptClient();
    // The port and server type come from the kept values, or from the controller when nothing is
    // kept; the address and password are then taken from the fields.
    CKeptClientSettings::SUserServer server = kept.UserServer(m_option.m_strNationalAddress);
    server.address = address.toStdString();
    server.password = pPassword->text().toStdString();
    kept.SetUserServer(server);
    DJSettings settings = m_dj.Settings();
    settings.m_strUrl = homepage.toStdString();
    settings.m_strListenUrl = listenUrl.toStdString();
    // The homepage and listen address go straight to the controller, not through the kept values.
    m_dj.ApplySettings(settings);

    // The checks come after the values are applied, so a refused entry still stays in memory,
    // which reject relies on.
    if (!IsPlaylistAddress(listenUrl)) {
        MessageDlg(this, "방송주소가 잘못 되었습니다.", kCaption, kMbOk);
        m_pTabs->setCurrentIndex(kBroadcastPage);
        pListenUrl->setFocus();
        return false;
    }
    if (m_pBroadcast->IsMountMissing()) {
        MessageDlg(this, CSetBroadCastDlg::kNoMountText, kCaption, kMbOk);
        m_pTabs->setCurrentIndex(kBroadcastPage);
        m_pBroadcast->FocusMount();
        return false;
    }
    if (m_pBroadcast->IsUserRefused()) {
        MessageDlg(this, CSetBroadCastDlg::kColonUserText, kCaption, kMbOk);
        m_pTabs->setCurrentIndex(kBroadcastPage);
        m_pBroadcast->FocusUser();
        return false;
    }
    // A failed save is only reported; the dialog still closes as accepted.
    if (int error = 0; !kept.SaveSettings(&error))
        TellNotSaved(error);
    m_pBroadcast->StopIntro();
    // The next opening loads the pages afresh.
    m_bPrepared = false;
    done(QDialog::Accepted);
    return true;
}

void CSettingDlg::reject()
{
    if (m_pBroadcast->IsTesting())
        return;
    // Closing keeps what was typed: it is applied, and when the check
    // refuses it the dialog closes all the same, the values kept in memory.
    if (!OnApply()) {
        m_pBroadcast->StopIntro();
        m_bPrepared = false;
        QDialog::reject();
    }
}

void CSettingDlg::TellNotSaved(int error)
{
    if (m_pHost)
        m_pHost->WriteClientLog(SaveFailureLogLine(m_dj.SettingsPath(), error));
    MessageDlg(this, SaveFailureText(m_dj.SettingsPath(), error, false), kCaption, kFailureBox);
}

void CSettingDlg::OnReset()
{
    // The option values are reset in memory only; only the controller's settings are saved here.
    m_option.ResetServerDefaults();
    m_dj.ResetSettings();
    if (int error = 0; !m_dj.SaveSettings(&error))
        TellNotSaved(error);
    if (m_pHost)
        m_pHost->ReinitEngine();
    m_pBroadcast->Load(m_bEditable);
    m_pSound->Load();
    m_bResetDone = true;
}
