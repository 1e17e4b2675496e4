#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A real read-only or full disk, which no chmod makes for root (as the tests
// and CI run): a small tmpfs over a folder, in a private mount namespace of
// the calling thread (and the threads and programs it starts later), so
// nothing outside sees it and it goes with the process even if the test
// dies. Thread: the test's main thread.
class ScratchDisk {
public:
    explicit ScratchDisk(std::string folder, size_t bytes = 64 * 1024, bool bReadOnly = false)
        : m_folder(std::move(folder))
        , m_options("size=" + std::to_string(bytes))
    {
        std::error_code failed;
        std::filesystem::create_directories(m_folder, failed);
        // Making "/" private fails in a chroot whose root is no mount point
        // (CI's Debian stage), whose namespace is private already.
        static const int s_unshared
            = unshare(CLONE_NEWNS) == 0 ? (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) : errno;
        m_bMounted = s_unshared == 0
            && mount("tavdj-test", m_folder.c_str(), "tmpfs", bReadOnly ? MS_RDONLY : 0, m_options.c_str()) == 0;
        if (!m_bMounted)
            m_why = "a tmpfs of the test's own: " + std::string(std::strerror(s_unshared ? s_unshared : errno));
    }
    ~ScratchDisk()
    {
        if (m_bMounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    [[nodiscard]] bool Mounted() const { return m_bMounted; }
    [[nodiscard]] const std::string& Why() const { return m_why; }
    // The mounted disk made read-only, or writable, in place.
    [[nodiscard]] bool SetReadOnly(bool bReadOnly)
    {
        return mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | (bReadOnly ? MS_RDONLY : 0), m_options.c_str())
            == 0;
    }
    // Writes a filler file until the disk says it is full.
    [[nodiscard]] bool Fill()
    {
        const int fd = open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) { }
        const bool bFull = fd >= 0 && errno == ENOSPC;
        close(fd);
        return bFull;
    }

private:
    std::string m_folder;
    std::string m_options;
    bool m_bMounted = false;
    std::string m_why;
};
