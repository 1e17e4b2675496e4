#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// Thread: Open, Close and the queries on the main thread; Write on the pump
// thread while it runs. One lock covers the file, so the encoder's last
// bytes and a Close never cross.
// The broadcast's recording: the encoded stream written byte for byte into
// "방송 녹음-YYYYMMDD-HHMMSS.mp3" in the recording folder. A write that
// fails ends the recording there, so a full or lost disk never leaves a
// file with a hole in it.
class CRecordingFile {
public:
    CRecordingFile() = default;
    ~CRecordingFile();
    CRecordingFile(const CRecordingFile&) = delete;
    CRecordingFile& operator=(const CRecordingFile&) = delete;

    // Opens a file named after the local time in folder, unless a recording
    // runs. False when the file cannot be made: Path is then empty and
    // TakeFailure says why.
    bool Open(const std::string& folder);
    // Releases the file. A recording a failed write ended is cut back to the
    // bytes it took whole, and one that took none is removed. False when the
    // file system refused the close (its errno for TakeFailure).
    bool Close();
    // Pump thread: appends the bytes to a recording that runs, each call
    // straight to the file, so its result is known at once. The errno of the
    // write that fails, after which the recording takes nothing more
    // (IsOpen false) until Close; 0 otherwise.
    int Write(const char* pData, int nBytes);
    // A recording runs: a file is open and no write has failed.
    [[nodiscard]] bool IsOpen();
    // The last file opened, kept after Close; empty when the last Open failed.
    [[nodiscard]] std::string Path();
    // The errno of the failed Open, write or Close not taken yet, else 0.
    // Open forgets one left untaken.
    [[nodiscard]] int TakeFailure();

    // Why a file could not be made or written, as the presenter is told it.
    [[nodiscard]] static std::string ReasonText(int error);

private:
    bool CloseLocked();

    std::mutex m_lock; // guards: every member below
    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    // Bytes the file took whole; where a failed write's file is cut.
    uint64_t m_nWritten = 0;
    bool m_bFailed = false;
    int m_nFailure = 0;
};
