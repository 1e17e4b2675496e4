/*
 * Tests the settings dialog against fakes: a scripted mixer card with three recording sources,
 * fake capture and playback backends, a host that counts engine restarts and reachability tests,
 * and a recorder that answers and keeps every message box. The fixture builds COption and
 * CDJDataMan on one SETTING.ini in a temporary home. Each test opens a fresh dialog with Open,
 * drives its widgets by object name, clicks a button, then checks the file through Stored, the
 * boxes through Texts, and the settings held in memory. Build must run again whenever the file
 * changes.
 */
#include "app/CSettingDlg.h"

#include "app/CAboutDlg.h"
#include "app/CExternalReachability.h"
#include "app/CKeptClientSettings.h"
#include "app/COption.h"
#include "app/CSetBroadCastDlg.h"
#include "app/CSetSoundQualityDlg.h"
#include "app/CSettingDlgHost.h"
#include "engine/stream/CDJDataMan.h"
#include "engine/stream/CSysSoundOff2.h"
#include "foundation/AppRegistry.h"
#include "foundation/Ini.h"
#include "foundation/Paths.h"

#include "fakes/FakeMixer.h"
#include "fakes/FakeWaveIn.h"
#include "fakes/FakeWaveOut.h"
#include "support/EditSettings.h"
#include "support/MessageDlgRecorder.h"
#include "support/RequireTool.h"
#include "support/ScratchDisk.h"
#include "support/TempHome.h"
#include "support/TextFile.h"
#include "support/ToneMp3.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace platform::mixer;

// Runs the event loop in slices of at most 20 ms until the condition holds, and gives up with
// false once more than 10 seconds have passed. The condition is checked before any events run, so
// one that already holds returns true at once.
bool WaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Stands in for the main window: counts engine restarts and reachability tests, and returns
// whatever answer a test scripted.
class FakeSettingHost final : public CSettingDlgHost {
public:
    void ReinitEngine() override { ++reinits; }
    Reachability TestReachability() override
    {
        ++tests;
        // Records the test button's caption while the test runs, so a test can see what the dialog
        // showed during the check; empty before Open has found the button.
        testCaptionDuring = pTest ? pTest->text().toStdString() : "";
        return answer;
    }
    // Dereferences pKept without a check, so Build must have set it before the dialog asks.
    CKeptClientSettings& KeptClientSettings() override { return *pKept; }
    // Each log line is copied into a string, so the view need not outlive the call.
    void WriteClientLog(std::string_view text) override { log.emplace_back(text); }

    std::unique_ptr<CKeptClientSettings> pKept;
    int reinits = 0;
    int tests = 0;
    Reachability answer = Reachability::Reachable;
    QPushButton* pTest = nullptr;
    std::string testCaptionDuring;
    std::vector<std::string> log;
};

// The settings dialog on a scripted sound card, a counting playback device
// and a stand-in main window; boxes are answered by the recorder.
class SettingDlgTest : public ::testing::Test {
protected:
    // One card with a recording destination and three stereo sources, each with a volume control.
    // The sound page tests depend on these names, and "Stereo Mix" is the line they expect chosen
    // when none is stored yet.
    void SetUp() override
    {
        FakeMixerCard& card = m_mixer.AddCard("Scripted Card");
        const int rec = card.AddDestination(kDstWaveIn, "Recording", 2);
        card.AddControl(rec, -1, kCtlVolume, 1000, false);
        for (const char* name : { "Mic", "Line In", "Stereo Mix" }) {
            const int s = card.AddSource(rec, kSrcMicrophone, name, 2);
            card.AddControl(rec, s, kCtlVolume, 1000, false);
        }
        Build(m_home.Path("SETTING.ini"));
    }

    // The settings object and the engine on that SETTING.ini.
    void Build(const std::string& file)
    {
        // The dialog and the kept client settings go first because both were built on the engine
        // and settings object about to be replaced.
        m_dlg.reset();
        m_host.pKept.reset();
        m_file = file;
        m_option = std::make_unique<COption>(file);
        DJDataManSystems systems;
        systems.pMixer = &m_mixer;
        systems.pWaveIn = &m_waveIn;
        m_dj = std::make_unique<CDJDataMan>(file, systems);
        m_host.pKept = std::make_unique<CKeptClientSettings>(*m_dj);
    }

    // m_host is declared before m_dj, so its kept settings would otherwise outlive the engine they
    // were built on. RestoreSystemSounds puts back any system sounds a test muted through the
    // sound page.
    void TearDown() override
    {
        m_dlg.reset();
        m_host.pKept.reset();
        m_dj.reset();
        RestoreSystemSounds();
    }

    // A fresh dialog, shown as the main window opens it.
    CSettingDlg& Open(int page = CSettingDlg::kBroadcastPage, bool editable = true)
    {
        // The old dialog is destroyed before the new one is built, so two never exist at once;
        // pTest is taken again because the last one belonged to the dialog just destroyed.
        m_dlg.reset();
        m_dlg = std::make_unique<CSettingDlg>(*m_option, *m_dj, &m_host, m_output);
        m_dlg->SetStartPage(page);
        m_dlg->SetEditable(editable);
        m_dlg->show();
        m_host.pTest = Get<QPushButton>("1066");
        return *m_dlg;
    }

    // Searches the open dialog by object name, so m_dlg must be set. EXPECT_NE reports a missing
    // id and still returns null to the caller.
    template <typename T = QWidget> T* Get(const char* id)
    {
        T* pWidget = m_dlg->findChild<T*>(id);
        EXPECT_NE(pWidget, nullptr) << id;
        return pWidget;
    }
    void Type(const char* id, const QString& text) { Get<QLineEdit>(id)->setText(text); }
    // "(none)" tells a missing key from an empty value, as in the rows that expect an empty listen
    // URL to be stored.
    std::string Stored(const char* section, const char* key) { return IniGetString(section, key, m_file, "(none)"); }
    // Every box text recorded since the fixture began, in order; tests that loop compare only the
    // part after a count they saved.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& call : m_messages.Calls())
            texts.push_back(call.text);
        return texts;
    }

    // Built in this order and destroyed in reverse: the home and the fakes outlive the engine,
    // which holds pointers to m_mixer and m_waveIn.
    TempHome m_home;
    std::string m_file;
    FakeMixerSystem m_mixer;
    FakeWaveInBackend m_waveIn;
    FakeWaveOutBackend m_output;
    FakeSettingHost m_host;
    MessageDlgRecorder m_messages;
    std::unique_ptr<COption> m_option;
    std::unique_ptr<CDJDataMan> m_dj;
    std::unique_ptr<CSettingDlg> m_dlg;
};

TEST_F(SettingDlgTest, ConfirmTrimsChecksAndSavesTheStationFields)
{
    struct Row {
        const char* listenUrl;
        const char* homepage;
        const char* name;
        bool accepted;
        const char* storedListenUrl;
        const char* storedHomepage;
        const char* storedName;
    };
    const Row rows[] = {
        { " HTTP://a/b.PLS ", "x.exe.bin", "", true, "HTTP://a/b.PLS", "x", "TavDJ 방송국" },
        { "", "http://h/x.EXE", "우리 방송", true, "", "http://h/x", "우리 방송" },
        { "http://a/b.m3u", "http://h", "우리 방송", false, "", "http://h/x", "우리 방송" },
        { "ftp://a/b.pls", "http://h", "우리 방송", false, "", "http://h/x", "우리 방송" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.listenUrl);
        // The recorder keeps boxes across rows, so each row counts from here.
        const size_t before = m_messages.Calls().size();
        Open(CSettingDlg::kSoundPage);
        Get<QRadioButton>("1053")->click();
        Type("1028", "  stream.example  ");
        Type("1004", " secret ");
        Type("1007", row.listenUrl);
        Type("1006", row.homepage);
        Type("1005", row.name);
        Get<QPushButton>("1051")->click();

        // An accepted confirm closes the dialog; a refused one leaves it open.
        EXPECT_EQ(!m_dlg->isVisible(), row.accepted);
        EXPECT_EQ(Stored("SHOUTcast", "ListenUrl"), row.storedListenUrl);
        EXPECT_EQ(Stored("SHOUTcast", "Url"), row.storedHomepage);
        EXPECT_EQ(Stored("SHOUTcast", "Name"), row.storedName);
        // The name field shows the default even in rows where no name was typed.
        EXPECT_EQ(Get<QLineEdit>("1005")->text().toStdString(), row.name[0] ? row.name : "TavDJ 방송국");
        // The address is trimmed in the field itself, accepted or not.
        EXPECT_EQ(Get<QLineEdit>("1028")->text(), "stream.example");
        // Accepted: no box, the trimmed address and password are in the file and in COption, and
        // m_nLocalServ is 0.
        if (row.accepted) {
            EXPECT_EQ(m_messages.Calls().size(), before);
            EXPECT_EQ(Stored("Network", "Address"), "stream.example");
            EXPECT_EQ(Stored("Network", "Passwd"), "secret");
            EXPECT_EQ(m_option->m_strNationalAddress, "stream.example");
            EXPECT_EQ(m_option->m_nLocalServ, 0);
            continue;
        }
        // ASSERT, so Last is never read when no box came.
        ASSERT_EQ(m_messages.Calls().size(), before + 1);
        EXPECT_EQ(m_messages.Last().text, "방송주소가 잘못 되었습니다.");
        EXPECT_EQ(m_messages.Last().caption, "TavDJ");
        EXPECT_EQ(Get<QTabWidget>("1000")->currentIndex(), CSettingDlg::kBroadcastPage);
        EXPECT_EQ(m_dlg->focusWidget(), Get("1007"));
        // Closing the window applies the same way and closes all the same.
        m_dlg->reject();
        EXPECT_FALSE(m_dlg->isVisible());
    }
}

// 확인 on a read-only or full disk: told with the folder and the reason, and
// logged; the dialog closes with the values in use, the old file whole.
TEST_F(SettingDlgTest, ASaveThatFailsIsToldAndTheValuesStayInUse)
{
    // Each pass mounts a scratch disk in a folder named by its reason and is skipped where none
    // can be mounted. A first save succeeds so that old holds a whole file; only then is the disk
    // made read-only or filled.
    for (const auto& [error, reason] : { std::pair { EROFS, "읽기 전용" }, std::pair { ENOSPC, "공간이 부족" } }) {
        const std::string folder = m_home.Path(reason);
        ScratchDisk disk(folder);
        TAVDJ_REQUIRE_TOOL(disk.Mounted(), disk.Why());
        Build(folder + "/SETTING.ini");
        ASSERT_TRUE(m_dj->SaveSettings());
        const std::string old = testutil::ReadFile(m_file);
        ASSERT_TRUE(error == EROFS ? disk.SetReadOnly(true) : disk.Fill());

        const size_t before = m_messages.Calls().size();
        Open();
        Type("1005", "바꾼 방송");
        Get<QPushButton>("1051")->click();
        ASSERT_EQ(m_messages.Calls().size(), before + 1);
        // The log is compared with the box count, which holds only while every box in this test
        // came with exactly one log line.
        ASSERT_EQ(m_host.log.size(), before + 1);
        EXPECT_FALSE(m_dlg->isVisible());
        EXPECT_EQ(m_dj->Settings().m_strName, "바꾼 방송");
        EXPECT_EQ(testutil::ReadFile(m_file), old);
        // Nothing half-written is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), error == EROFS ? 1 : 2);
        const std::string& text = m_messages.Last().text;
        EXPECT_NE(text.find(folder + "/"), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_NE(m_host.log.back().find(reason), std::string::npos) << m_host.log.back();
    }
}

// The limit is checked as the text is set, not on confirm: "0", "101" and "" (toInt gives 0) are
// put back to "50" with one box and "50" selected, while "100" and "1" stand. The last one, 1, is
// what the confirm saves.
TEST_F(SettingDlgTest, ListenerLimitOutsideOneToHundredIsPutBackToFifty)
{
    Open();
    QLineEdit* pAudience = Get<QLineEdit>("1054");
    for (const char* text : { "0", "101", "", "100", "1" }) {
        SCOPED_TRACE(text);
        const size_t before = m_messages.Calls().size();
        pAudience->setText(text);
        const bool valid = QString(text).toInt() >= 1 && QString(text).toInt() <= 100;
        EXPECT_EQ(pAudience->text(), valid ? QString(text) : QString("50"));
        EXPECT_EQ(m_messages.Calls().size(), before + (valid ? 0 : 1));
        if (!valid) {
            EXPECT_EQ(m_messages.Last().text, "최대 접속자 수를 확인하세요.");
            EXPECT_EQ(pAudience->selectedText(), "50");
        }
    }
    Get<QPushButton>("1051")->click();
    EXPECT_EQ(m_option->m_nAudience, 1);
}

TEST_F(SettingDlgTest, OnAirLocksTheStationAndServerButNotTheListenerLimit)
{
    // A locked page disables the ten listed fields but leaves 1054 enabled; the name field's
    // length limit is kMaxText only while editable, otherwise QLineEdit's own 32767.
    for (bool editable : { true, false }) {
        SCOPED_TRACE(editable);
        Open(CSettingDlg::kBroadcastPage, editable);
        for (const char* id : { "1052", "1053", "1029", "1005", "1070", "1006", "1007", "1063", "1066", "1065" })
            EXPECT_EQ(Get(id)->isEnabled(), editable) << id;
        EXPECT_TRUE(Get("1054")->isEnabled());
        EXPECT_EQ(Get<QLineEdit>("1005")->maxLength(), editable ? CSetBroadCastDlg::kMaxText : 32767);
    }
}

TEST_F(SettingDlgTest, TypingPastTheLimitIsRefusedWithAMessage)
{
    Open();
    QLineEdit* pName = Get<QLineEdit>("1005");
    // One short of the limit with the cursor at the start: the key "b" fills the field with no
    // box, and the committed "방" would pass the limit, so it is refused with one box, the length
    // stays kMaxText and the cursor ends at the end.
    pName->setText(QString(CSetBroadCastDlg::kMaxText - 1, 'a'));
    pName->setCursorPosition(0);
    // A key that still fits, then a syllable committed by the input method.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(pName, &press);
    EXPECT_TRUE(m_messages.Calls().empty());
    QInputMethodEvent compose;
    compose.setCommitString(QStringLiteral("방"));
    QApplication::sendEvent(pName, &compose);
    EXPECT_EQ(pName->text().size(), CSetBroadCastDlg::kMaxText);
    EXPECT_EQ(Texts(), std::vector<std::string> { "문자열의 길이가 범위를 초과하였습니다." });
    EXPECT_EQ(pName->cursorPosition(), CSetBroadCastDlg::kMaxText);
}

TEST_F(SettingDlgTest, IcecastServerTakesAMountAndUserAndRefusesAnEmptyMount)
{
    struct Row {
        int type; // the 1072 row
        const char* mount;
        const char* user;
        bool accepted;
        const char* storedType; // "(none)": nothing saved
        const char* storedMount;
        const char* storedUser;
        const char* refusal = nullptr; // the box, and the field given the focus
        const char* focus = nullptr;
    };
    // Each row starts from a deleted file and reset settings, so "(none)" means the refusal saved
    // nothing. Accepted rows show "radio" given a leading "/", " dj " trimmed, and an empty user
    // saved as "source". With type 0 the mount is stored as "/live" whatever was typed.
    const Row rows[] = {
        { 1, "radio", " dj ", true, "1", "/radio", "dj" },
        { 1, "  ", "dj", false, "(none)", "(none)", "(none)", CSetBroadCastDlg::kNoMountText, "1073" },
        { 1, "/a b", "", true, "1", "/a b", "source" },
        // Basic credentials cannot carry a ':' in the user name.
        { 1, "radio", "dj:1", false, "(none)", "(none)", "(none)", CSetBroadCastDlg::kColonUserText, "1074" },
        // For SHOUTcast the mount means nothing: an empty one is not saved,
        // nor a user name that could never log in.
        { 0, "", "dj", true, "0", "/live", "dj" },
        { 0, "", "a:b", true, "0", "/live", "source" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mount) + " / " + row.user);
        std::remove(m_home.Path("SETTING.ini").c_str());
        m_dj->ResetSettings();
        const size_t before = m_messages.Calls().size();
        Open(CSettingDlg::kSoundPage);
        Get<QRadioButton>("1053")->click();
        Get<QComboBox>("1072")->setCurrentIndex(row.type);
        // The mount and user fields are enabled only for type 1.
        for (const char* id : { "1073", "1074" })
            EXPECT_EQ(Get(id)->isEnabled(), row.type == 1) << id;
        // Text is set even on disabled fields, to show that type 0 ignores it.
        Type("1073", row.mount);
        Type("1074", row.user);
        Get<QPushButton>("1051")->click();

        EXPECT_EQ(!m_dlg->isVisible(), row.accepted);
        EXPECT_EQ(Stored("Network", "ServerType"), row.storedType);
        EXPECT_EQ(Stored("Network", "Mount"), row.storedMount);
        EXPECT_EQ(Stored("Network", "User"), row.storedUser);
        if (row.accepted) {
            EXPECT_EQ(m_messages.Calls().size(), before);
            continue;
        }
        EXPECT_EQ(Texts().back(), row.refusal);
        EXPECT_EQ(Get<QTabWidget>("1000")->currentIndex(), CSettingDlg::kBroadcastPage);
        EXPECT_EQ(m_dlg->focusWidget(), Get(row.focus));
        // What was refused is not kept in memory either.
        if (row.refusal == CSetBroadCastDlg::kNoMountText)
            EXPECT_EQ(m_dj->Settings().m_strMount, "/live");
        else
            EXPECT_EQ(m_dj->Settings().m_strUser, "source");
        m_dlg->reject();
    }

    // Own-server mode and a locked page leave the whole choice alone.
    Open();
    Get<QComboBox>("1072")->setCurrentIndex(1);
    Get<QRadioButton>("1052")->click();
    for (const char* id : { "1072", "1073", "1074" })
        EXPECT_FALSE(Get(id)->isEnabled()) << id;
    Open(CSettingDlg::kBroadcastPage, false);
    for (const char* id : { "1072", "1073", "1074" })
        EXPECT_FALSE(Get(id)->isEnabled()) << id;
}

TEST_F(SettingDlgTest, ServerTestReportsEachOutcomeAndRestoresTheButton)
{
    const std::string success = "테스트에 성공하였습니다. \n\n외부에서 이 서버로의 연결이 가능합니다.";
    const std::string failure = "방화벽, 혹은 공유기 등 네트워크 환경으로 인해\n\n외부에서 이 서버로의 연결이 "
                                "불가능합니다.\n\n외부 청취자 접속을 원하시면 네트워크 환경을\n\n수정하거나, "
                                "외부서버를 이용하시기 바랍니다.";
    const std::string noPort = "8000~8100사이에 이용 가능한 포트가 없어\r\n\"내 컴퓨터 방송\"을 진행할 수 없습니다.";
    using R = CSettingDlgHost::Reachability;
    // NoFreePort shows the port box first and then the failure box; Skipped shows only
    // kSkippedText.
    const std::pair<R, std::vector<std::string>> rows[]
        = { { R::Reachable, { success } }, { R::Unreachable, { failure } }, { R::NoFreePort, { noPort, failure } },
              // Without a test service nothing was tested: neither outcome is told.
              { R::Skipped, { CExternalReachability::kSkippedText } } };
    Open();
    for (const auto& [answer, texts] : rows) {
        const size_t before = m_messages.Calls().size();
        m_host.answer = answer;
        // The caption "테스트중..." seen by the host shows the dialog changes the button before it
        // calls the test.
        Get<QPushButton>("1066")->click();
        EXPECT_EQ(m_host.testCaptionDuring, "테스트중...");
        const std::vector<std::string> shown = Texts();
        // Only the boxes after the saved count belong to this answer; before is cast to long for
        // the iterator arithmetic.
        EXPECT_EQ(std::vector<std::string>(shown.begin() + long(before), shown.end()), texts);
        // Every outcome's last box carries kMdIconTop, and the button comes back with its caption
        // and enabled.
        EXPECT_EQ(m_messages.Last().flags, kMdIconTop);
        EXPECT_EQ(Get<QPushButton>("1066")->text(), "서버테스트");
        EXPECT_TRUE(Get("1066")->isEnabled());
    }
}

TEST_F(SettingDlgTest, ResetSavesTheDefaultsAndTheMainWindowSetsUpAgain)
{
    // A listener limit of 7 and a saved name give the reset something to put back.
    m_option->m_nAudience = 7;
    m_option->m_nLocalServ = 0;
    Open();
    Type("1005", "다른 방송");
    Get<QPushButton>("1051")->click();
    ASSERT_EQ(Stored("SHOUTcast", "Name"), "다른 방송");

    Open();
    // The reset saves the default name and muted system sounds, brings the limit back to 50, asks
    // the host for one engine restart, and leaves the dialog open showing the defaults.
    Get<QPushButton>("1065")->click();
    EXPECT_EQ(Stored("SHOUTcast", "Name"), "TavDJ 방송국");
    EXPECT_EQ(Stored("SystemSoundOff", "SystemSoundOff"), "1");
    EXPECT_EQ(m_option->m_nAudience, 50);
    EXPECT_EQ(m_host.reinits, 1);
    EXPECT_TRUE(m_dlg->IsResetDone());
    EXPECT_EQ(Get<QLineEdit>("1005")->text(), "TavDJ 방송국");
    EXPECT_EQ(Get<QLineEdit>("1054")->text(), "50");
    EXPECT_TRUE(Get<QRadioButton>("1052")->isChecked());
    EXPECT_TRUE(m_dlg->isVisible());
}

TEST_F(SettingDlgTest, SoundPageChoosesTheStereoMixAndMutesSystemSoundsAtOnce)
{
    // A mail sound is put in the registry so muting can be seen to clear it and unmuting to bring
    // it back.
    platform::Registry registry = GetAppRegistry();
    const std::string mail = std::string(CSysSoundOff2::kEventSoundsKey) + "\\.Default\\MailBeep\\.Current";
    ASSERT_TRUE(
        registry.SetValue(platform::RegRoot::CurrentUser, mail, "", { platform::RegType::String, "mail.wav", 0 }));
    const auto sound = [&] {
        platform::RegValue value;
        return registry.GetValue(platform::RegRoot::CurrentUser, mail, "", &value) ? value.text : "(none)";
    };
    // ResetSettings mutes system sounds; RestoreSystemSounds then puts the registry back while the
    // settings still say muted and no source is chosen.
    m_dj->ResetSettings(); // no source chosen yet, sounds muted
    RestoreSystemSounds();
    ASSERT_EQ(m_dj->Settings().m_nSource, -1);

    Open(CSettingDlg::kSoundPage);
    EXPECT_EQ(Get<QTabWidget>("1000")->currentIndex(), CSettingDlg::kSoundPage);
    EXPECT_EQ(Get<QComboBox>("1008")->currentText(), "Scripted Card");
    EXPECT_EQ(Get<QComboBox>("1011")->currentText(), "Stereo Mix");
    // With no stored source the page chooses "Stereo Mix" and stores its index at once.
    EXPECT_EQ(m_dj->Settings().m_nSource, Get<QComboBox>("1011")->currentIndex());
    EXPECT_EQ(Get<QComboBox>("1012")->itemText(0), "고음질 코덱");
    EXPECT_EQ(Get<QComboBox>("1013")->currentText(), "128kbps, 44100Hz, STEREO");

    QCheckBox* pMute = Get<QCheckBox>("1015");
    ASSERT_TRUE(pMute->isChecked());
    // Each click takes effect in the registry and the settings straight away, without a confirm:
    // off brings back "mail.wav", on clears it.
    for (bool on : { false, true, false }) {
        pMute->click();
        EXPECT_EQ(sound(), on ? "" : "mail.wav");
        EXPECT_EQ(m_dj->Settings().m_nSystemSoundOff, on ? 1 : 0);
    }

    // The request board follows the directory registration.
    Get<QCheckBox>("1067")->click();
    // Unchecking 1067 disables 1068, and the confirm saves AddYP as 0 along with the last mute
    // state, 0.
    EXPECT_FALSE(Get("1068")->isEnabled());
    Get<QPushButton>("1051")->click();
    EXPECT_EQ(Stored("AddYP", "AddYP"), "0");
    EXPECT_EQ(Stored("SystemSoundOff", "SystemSoundOff"), "0");
}

// The sound page opened again after the card went away (unplugged, its
// driver gone) shows none of the card's lines.
TEST_F(SettingDlgTest, SoundPageOpenedAgainWithoutTheCardShowsNoLines)
{
    Open(CSettingDlg::kSoundPage);
    ASSERT_EQ(Get<QComboBox>("1011")->currentText(), "Stereo Mix");
    Get<QPushButton>("1051")->click();

    // The card is removed after a line was confirmed, so the settings still hold one.
    m_mixer.cards.clear();
    Open(CSettingDlg::kSoundPage);
    for (const char* id : { "1010", "1011" }) {
        // Both line lists come up empty and disabled, the card list is disabled, and the stored
        // device goes back to 0.
        EXPECT_EQ(Get<QComboBox>(id)->count(), 0) << id;
        EXPECT_FALSE(Get(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(Get("1008")->isEnabled());
    EXPECT_EQ(m_dj->Settings().m_nDevice, 0);
}

// The stored line is shown by its name wherever it stands now; one that is
// not plugged in stays the stored choice while the page shows what is
// recorded in its place.
TEST_F(SettingDlgTest, SoundPageShowsTheStoredLineByNameAndKeepsOneThatIsNotThere)
{
    // Both passes store source index 1 with a name. "Line In" is found by name and its index is
    // stored again as 2; "USB Mic" is not on the card, so the page shows "Stereo Mix" while the
    // stored name and index 1 stay.
    for (const char* name : { "Line In", "USB Mic" }) {
        EditSettings(*m_dj, [&](DJSettings& s) {
            s.m_strSourceName = name;
            s.m_nSource = 1;
        });
        Open(CSettingDlg::kSoundPage);
        const bool bThere = std::string(name) == "Line In";
        EXPECT_EQ(Get<QComboBox>("1011")->currentText().toStdString(), bThere ? name : "Stereo Mix");
        EXPECT_EQ(m_dj->Settings().m_strSourceName, name);
        EXPECT_EQ(m_dj->Settings().m_nSource, bThere ? 2 : 1);
        Get<QPushButton>("1051")->click();
    }
}

TEST_F(SettingDlgTest, IntroPageButtonNeedsTheMakersSite)
{
    const std::string file = JoinPath(GetAppDataFolder(), "SETTING.ini");
    // An empty site root disables the intro page button and leaves IntroPageUrl empty; any root
    // enables it.
    for (const char* root : { "", "http://site.example/" }) {
        SCOPED_TRACE(root);
        ASSERT_TRUE(IniWriteString("Network", "SiteRoot", root, file));
        Open();
        EXPECT_EQ(Get("1064.IntroPage")->isEnabled(), root[0] != 0);
        EXPECT_EQ(CAboutDlg::IntroPageUrl().empty(), root[0] == 0);
    }
}

// The folder button asks with the folder picker's own title, starting in
// the recording folder, and takes the folder chosen.
TEST_F(SettingDlgTest, FolderButtonAsksWhereRecordingsAreSaved)
{
    const QString start = QString::fromStdString(m_home.Path("docs"));
    const QString chosen = QString::fromStdString(m_home.Path("tmp"));
    EditSettings(*m_dj, [&](DJSettings& s) { s.m_strPath = start.toStdString(); });
    Open(CSettingDlg::kSoundPage);
    QString title;
    QString shownFolder;
    QTimer answer;
    // The click blocks in the picker's own event loop, so a 10 ms timer looks for the modal
    // QFileDialog and stops once it finds one shown. It records the title and starting folder,
    // then types the folder into fileNameEdit when the picker has one, or selects it otherwise,
    // and accepts.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* pPicker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!pPicker || !pPicker->isVisible())
            return;
        answer.stop();
        title = pPicker->windowTitle();
        shownFolder = pPicker->directory().absolutePath();
        // Typed as a person types a folder's name: selecting it in the list
        // depends on the picker's model having read the folder by then.
        auto* pName = pPicker->findChild<QLineEdit*>("fileNameEdit");
        if (pName)
            pName->setText(chosen);
        else
            pPicker->selectFile(chosen);
        static_cast<QDialog*>(pPicker)->accept();
    });
    answer.start(10);
    Get<QPushButton>("1009")->click();
    EXPECT_EQ(title.toStdString(), kBrowseForFolderTitle);
    EXPECT_EQ(shownFolder, QDir(start).absolutePath());
    EXPECT_EQ(QDir(Get<QLineEdit>("1002")->text()).absolutePath(), QDir(chosen).absolutePath());
    EXPECT_EQ(QDir(QString::fromStdString(m_dj->Settings().m_strPath)).absolutePath(), QDir(chosen).absolutePath());
}

TEST_F(SettingDlgTest, IntroPreviewPlaysAndStops)
{
    const std::string tune = m_home.Path("program") + "/Intro.mp3";
    ASSERT_TRUE(WriteToneMp3(tune));
    // The preview button is enabled only with these three options set on a file that exists.
    m_option->m_nLocalServ = 1;
    m_option->m_nUseIntroSound = 1;
    m_option->m_strIntroSound = tune;
    Open();
    auto* pPlay = m_dlg->BroadcastPage().findChild<QPushButton*>("1064");
    ASSERT_TRUE(pPlay && pPlay->isEnabled());
    CIntroPlayer& player = m_dlg->BroadcastPage().IntroPlayer();

    // Stopped by the button in the middle of the tune.
    m_output.Hold(true);
    pPlay->click();
    EXPECT_EQ(pPlay->text(), "■");
    ASSERT_TRUE(m_output.WaitForFrames(1, std::chrono::seconds(10)));
    EXPECT_EQ(player.Status(), "playing");
    // The tone plays at 44100 Hz in stereo.
    EXPECT_EQ(m_output.Format().rate, 44100);
    EXPECT_EQ(m_output.Format().channels, 2);
    pPlay->click();
    EXPECT_EQ(pPlay->text(), "▶");
    EXPECT_EQ(player.Status(), "stopped");

    // Played to the end, the status check turns the button back.
    m_output.Hold(false);
    // Released, the tune plays to its end; at least 44100 frames, one second at that rate, must
    // pass before the status check puts the ▶ back.
    const long before = m_output.Frames();
    pPlay->click();
    EXPECT_TRUE(WaitUntil([&] { return pPlay->text() == "▶"; }));
    EXPECT_GE(m_output.Frames() - before, 44100);

    // Clearing the intro stops and disables the preview.
    Get<QCheckBox>("1063")->click();
    EXPECT_FALSE(pPlay->isEnabled());
}

TEST_F(SettingDlgTest, BothPagesDrawnForAPerson)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each page is saved as page<N>.png in a folder named after the suite and test under the build
    // directory, for a person to look at; only the save is checked.
    const QString folder = QString(TAVDJ_BINARY_DIR "/test-artifacts/%1.%2").arg(info->test_suite_name(), info->name());
    QDir().mkpath(folder);
    Open();
    for (int page : { CSettingDlg::kBroadcastPage, CSettingDlg::kSoundPage }) {
        Get<QTabWidget>("1000")->setCurrentIndex(page);
        // Lets the tab switch lay out and paint before the grab.
        QCoreApplication::processEvents();
        const QString file = QString("%1/page%2.png").arg(folder).arg(page);
        EXPECT_TRUE(m_dlg->grab().save(file)) << file.toStdString();
    }
}

} // namespace
