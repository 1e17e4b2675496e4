#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A real read-only or full disk, which no chmod makes for root (as the tests
// and CI run): a small tmpfs over a folder, in a private mount namespace of
// the calling thread (and the threads it starts later), so nothing outside
// sees it and it goes with the process. Thread: the test's main thread.
class ScratchMount {
public:
    explicit ScratchMount(std::string folder)
        : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        // Making "/" private fails in a chroot whose root is no mount point
        // (CI's Debian stage), whose namespace is private already.
        static const int s_unshared
            = unshare(CLONE_NEWNS) == 0 ? (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) : errno;
        m_bMounted = s_unshared == 0 && mount("tavdj-test", m_folder.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!m_bMounted)
            m_why = "a tmpfs of the test's own: " + std::string(std::strerror(s_unshared ? s_unshared : errno));
    }
    ~ScratchMount()
    {
        if (m_bMounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }

    [[nodiscard]] bool Mounted() const { return m_bMounted; }
    [[nodiscard]] const std::string& Why() const { return m_why; }
    [[nodiscard]] bool MakeReadOnly()
    {
        return mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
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
    bool m_bMounted = false;
    std::string m_why;
};
