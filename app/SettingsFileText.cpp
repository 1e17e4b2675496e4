/*
 * Builds the Korean message-box texts and log lines for a settings file that cannot be saved, or
 * cannot be read at start. Each builder cuts the path down to its folder or file name with the two
 * helpers, and turns an errno value into a reason through FileErrorReason, so each message names
 * both a place and a cause. The functions are pure and share no state.
 */
#include "app/SettingsFileText.h"

#include <cerrno>

namespace {

// Keeps the trailing slash, so "/d/x.ini" gives "/d/". A path with no slash comes back whole.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// Gives the part after the last slash, so "/d/x.ini" gives "x.ini".
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Some codes share one reason: ENOSPC with EDQUOT, and ENOENT with ENOTDIR. Any unlisted code, 0
// included, is shown by its number.
std::string FileErrorReason(int error)
{
    switch (error) {
    case EROFS:
        return "읽기 전용 디스크입니다";
    case ENOSPC:
    case EDQUOT:
        return "디스크 공간이 부족합니다";
    case EACCES:
        return "권한이 없습니다";
    case EPERM:
        return "파일이나 폴더가 잠겨 있습니다";
    case ENOENT:
    case ENOTDIR:
        return "폴더가 없습니다";
    case EFBIG:
        return "파일이 너무 큽니다";
    case EISDIR:
        return "같은 이름의 폴더가 있습니다";
    case EIO:
        return "디스크 오류입니다";
    case EINVAL:
        return "저장할 수 없는 값이 있습니다";
    default:
        return "오류 번호 " + std::to_string(error);
    }
}

std::string SaveFailureText(const std::string& settingsPath, int error, bool bAtQuit)
{
    std::string text = "설정을 저장할 수 없습니다. 설정 폴더를 확인해 주세요.\n - 폴더: " + FolderOf(settingsPath)
        + "\n - 이유: " + FileErrorReason(error) + "\n\n";
    if (bAtQuit)
        return text + "바꾼 설정은 저장되지 않았고, 전에 저장한 설정은 그대로 있습니다.";
    return text + "바꾼 설정은 프로그램을 끝낼 때까지 쓰이고, 끝낼 때 다시 저장합니다.";
}

std::string SaveFailureLogLine(const std::string& settingsPath, int error)
{
    return "설정 저장 실패 : " + FolderOf(settingsPath) + " (" + FileErrorReason(error) + ")";
}

std::string UnreadableFileText(const std::string& settingsPath, int readError, const std::string& keptAs, int moveError)
{
    std::string text = "설정 파일을 읽을 수 없어 기본 설정으로 시작합니다.\n - 파일: " + settingsPath
        + "\n - 이유: " + FileErrorReason(readError) + "\n\n";
    // An empty keptAs means the rename failed, so moveError is reported. Otherwise moveError is
    // not used.
    if (keptAs.empty())
        return text + "원래 파일을 옮겨 둘 수 없어(" + FileErrorReason(moveError) + ") 설정을 저장하지 못합니다.";
    return text + "원래 파일은 같은 폴더에 \"" + NameOf(keptAs)
        + "\"(으)로 이름을 바꾸어 두었고, 설정은 새 파일에 저장합니다.";
}

std::string UnreadableFileLogLine(
    const std::string& settingsPath, int readError, const std::string& keptAs, int moveError)
{
    std::string line = "설정 파일 읽기 실패 : " + settingsPath + " (" + FileErrorReason(readError) + "), ";
    // Same rule as the box: with an empty keptAs the line ends with moveError's reason, not the
    // kept name.
    if (keptAs.empty())
        return line + "옮기기 실패 (" + FileErrorReason(moveError) + ")";
    return line + NameOf(keptAs) + "(으)로 보관";
}
