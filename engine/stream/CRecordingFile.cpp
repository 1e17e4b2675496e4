/*
 * Writes the encoded broadcast into a file named after the local time, with one mutex shared by
 * the pump thread's Write and the main thread's Open, Close and queries. Open starts an unbuffered
 * file. Write appends each block whole or marks the recording failed and keeps its errno.
 * CloseLocked cuts a failed file back to its whole bytes, or removes it when it took none.
 * TakeFailure hands each stored errno out once.
 */
#include "engine/stream/CRecordingFile.h"

#include "foundation/Paths.h"
#include "platform/Files.h"

#include <cerrno>
#include <ctime>
#include <utility>

CRecordingFile::~CRecordingFile()
{
    (void)Close();
}

bool CRecordingFile::Open(const std::string& folder)
{
    std::lock_guard guard(m_lock);
    // A healthy recording is kept; a failed one is closed (cut back) first, and a fresh file is
    // started.
    if (m_pFile && !m_bFailed)
        return true;
    (void)CloseLocked();
    m_nFailure = 0;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char name[128];
    (void)std::snprintf(name, sizeof name, "방송 녹음-%d%02d%02d-%02d%02d%02d.mp3", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string path = JoinPath(folder, name);
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile) {
        // Taken at once, before any other call can change errno.
        m_nFailure = errno;
        m_strPath.clear();
        return false;
    }
    // Unbuffered: a block the encoder hands over is on the disk or told as
    // failed before the next, and nothing is left to fail at the close.
    (void)std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    m_strPath = path;
    m_nWritten = 0;
    m_bFailed = false;
    return true;
}

bool CRecordingFile::Close()
{
    std::lock_guard guard(m_lock);
    return CloseLocked();
}

bool CRecordingFile::CloseLocked()
{
    if (!m_pFile)
        return true;
    // A block the disk took in part would end the file inside a frame.
    if (m_bFailed)
        (void)platform::CutFile(m_pFile, m_nWritten);
    const bool closed = std::fclose(m_pFile) == 0;
    // An errno kept from an earlier failed write wins over the close's own.
    if (!closed && m_nFailure == 0)
        m_nFailure = errno;
    m_pFile = nullptr;
    if (m_bFailed && m_nWritten == 0)
        (void)std::remove(m_strPath.c_str());
    m_bFailed = false;
    return closed;
}

int CRecordingFile::Write(const char* pData, int nBytes)
{
    if (nBytes <= 0)
        return 0;
    std::lock_guard guard(m_lock);
    if (!m_pFile || m_bFailed)
        return 0;
    // Cleared so that a short write which sets no errno is told as EIO, not as a stale code.
    errno = 0;
    const size_t written = std::fwrite(pData, 1, static_cast<size_t>(nBytes), m_pFile);
    if (written == static_cast<size_t>(nBytes)) {
        m_nWritten += written;
        return 0;
    }
    m_bFailed = true;
    m_nFailure = errno != 0 ? errno : EIO;
    return m_nFailure;
}

bool CRecordingFile::IsOpen()
{
    std::lock_guard guard(m_lock);
    return m_pFile != nullptr && !m_bFailed;
}

std::string CRecordingFile::Path()
{
    std::lock_guard guard(m_lock);
    return m_strPath;
}

int CRecordingFile::TakeFailure()
{
    std::lock_guard guard(m_lock);
    // Leaves 0 behind, so each failure is reported only once.
    return std::exchange(m_nFailure, 0);
}

std::string CRecordingFile::ReasonText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "디스크 공간이 부족합니다.";
    case EROFS:
        return "읽기 전용 디스크입니다.";
    case EACCES:
    case EPERM:
        return "녹음 폴더에 쓸 권한이 없습니다.";
    case ENOENT:
        return "녹음 폴더가 없습니다.";
    case ENOTDIR:
        return "녹음 폴더 자리에 파일이 있습니다.";
    case EFBIG:
        return "파일이 너무 커졌습니다.";
    default:
        break;
    }
    // Any other code, such as 5, gives the general text with its number.
    char text[64];
    (void)std::snprintf(text, sizeof text, "디스크 오류입니다(%d).", error);
    return text;
}
