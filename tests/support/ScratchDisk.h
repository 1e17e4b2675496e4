#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <sys/mount.h>

// A small tmpfs of a test's own, mounted on a folder it names and gone with
// it: a disk that is full after its size, or a read-only one. Mounting needs
// the right to (root, as in CI); Mount is false without it.
class ScratchDisk {
public:
    ScratchDisk() = default;
    ~ScratchDisk()
    {
        if (!m_strDir.empty())
            (void)::umount2(m_strDir.c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool Mount(const std::string& dir, size_t bytes, bool readOnly = false)
    {
        std::error_code failed;
        std::filesystem::create_directories(dir, failed);
        m_strOptions = "size=" + std::to_string(bytes);
        if (failed || ::mount("tavdj-test", dir.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, m_strOptions.c_str()) != 0)
            return false;
        m_strDir = dir;
        return true;
    }

    // The mounted disk made read-only, or writable, in place.
    bool SetReadOnly(bool readOnly)
    {
        return ::mount(
                   nullptr, m_strDir.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), m_strOptions.c_str())
            == 0;
    }

private:
    std::string m_strDir;
    std::string m_strOptions;
};
