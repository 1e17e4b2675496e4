#include "platform/Files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool Fail(int* pError, int error)
{
    if (pError != nullptr)
        *pError = error;
    return false;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // write() never returns 0 for a regular file unless it is full.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

PathKind KindOf(const std::string& path)
{
    struct stat st { };
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::Other;
}

bool MakeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    return KindOf(path) == PathKind::Directory;
}

bool EnsurePrivateFolder(const std::string& folder)
{
    // A trailing '/' would make the kernel follow a link at the end.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Open without following a link, then judge what was opened, so the
    // checks and the chmod apply to the same folder.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, 0700) == 0;
    close(fd);
    return ok;
}

CreateResult CreateNewFile(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    close(fd);
    return CreateResult::Created;
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string* out, int* pError)
{
    if (out == nullptr)
        return Fail(pError, EINVAL);
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(pError, errno);
    struct stat st { };
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        error = EFBIG;
    if (error != 0) {
        close(fd);
        return Fail(pError, error);
    }
    // The size is only a hint: the file may grow while we read, so the
    // bound is enforced on what arrives.
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || out->size() + static_cast<size_t>(n) > maxBytes) {
            error = n < 0 ? errno : EFBIG;
            close(fd);
            out->clear();
            return Fail(pError, error);
        }
        if (n == 0)
            break;
        out->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool ReplaceFile(const std::string& path, std::string_view contents, int* pError)
{
    static thread_local std::mt19937 rng { std::random_device {}() };
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.new", static_cast<unsigned>(rng()));
        temp = path + suffix;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return Fail(pError, errno);
    }
    if (fd < 0)
        return Fail(pError, EEXIST);
    // Keep the permissions a user gave the file being replaced.
    struct stat st { };
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        (void)fchmod(fd, st.st_mode & 0777);
    // The first failing step says why; a full disk may show only at fsync
    // or close, when the data reaches it.
    int error = 0;
    if (!WriteAll(fd, contents) || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error == 0)
        return true;
    unlink(temp.c_str());
    return Fail(pError, error);
}

bool RenameAside(const std::string& path, std::string_view suffix, std::string* pNewPath, int* pError)
{
    constexpr int kMaxNames = 99;
    for (int n = 1; n <= kMaxNames; ++n) {
        std::string aside = path + std::string(suffix);
        if (n > 1) {
            aside += '.';
            aside += std::to_string(n);
        }
        // Only this program renames here, so a name found free stays free.
        struct stat st { };
        if (lstat(aside.c_str(), &st) == 0)
            continue;
        if (errno != ENOENT)
            return Fail(pError, errno);
        if (rename(path.c_str(), aside.c_str()) != 0)
            return Fail(pError, errno);
        if (pNewPath != nullptr)
            *pNewPath = aside;
        return true;
    }
    return Fail(pError, EEXIST);
}

bool CutFile(std::FILE* pFile, uint64_t length)
{
    const int fd = pFile ? fileno(pFile) : -1;
    return fd >= 0 && ftruncate(fd, static_cast<off_t>(length)) == 0;
}

} // namespace platform
