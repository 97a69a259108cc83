// Opening files by name: reading only regular files, without ever blocking on a FIFO or a device;
// writing frame files whole or not at all, through a temporary renamed onto the final name.
//
// A render node that writes a frame must never leave half a frame under the final name: a reader
// (the next job, a viewer, a copy to the farm's store) would take it for a finished one. So every
// frame writer writes a temporary beside the file and renames it when the write was complete.
#include "ras_int.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ---- Reading ----

static int refuse(const char *path, const char *who, bool *refused)
{
    if (refused)
        *refused = true;
    ras_msg("%s: %s is not a regular file\n", who, path);
    return -1;
}

int ras_open_read(const char *path, const char *who, bool *refused)
{
    if (refused)
        *refused = false;
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode))
        return refuse(path, who, refused);
    // Not blocking even if the path became a FIFO since the stat; no terminal becomes ours.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(path, who, refused);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE *ras_fopen_read(const char *path, const char *who, bool *refused)
{
    int fd = ras_open_read(path, who, refused);
    if (fd < 0)
        return nullptr;
    FILE *fp = fdopen(fd, "rb");
    if (!fp)
        close(fd);
    return fp;
}

// ---- Writing ----

// The folder part of a path ("." when it has none) and the name part.
static void split_path(const std::string &path, std::string *dir, std::string *name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *dir = ".";
        *name = path;
    } else {
        *dir = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// Creates "<dir>/.<name>.XXXXXX" exclusively, with mode 0666 so that the umask applies as it would
// to the file itself (an existing file's permissions are copied afterwards). The name is cut so the
// temporary's stays within the system's limit. -1 with errno set when no name could be made.
static int create_temp(const std::string &dir, const std::string &name, std::string *temp)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator a thread: frames may be written on several threads at once.
    thread_local std::minstd_rand rng(std::random_device{}() ^ (unsigned)getpid());
    std::string base = "." + name.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string suffix(6, 'x');
        for (char &c : suffix)
            c = digits[rng() % (sizeof digits - 1)];
        *temp = (dir == "/" ? "/" : dir + "/") + base + suffix;
        int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int ras_write_atomic(const char *path, const char *who,
                     const std::function<int(const char *temp)> &write)
{
    // A link is followed: the file it names is replaced, and the link stays.
    std::string target = path;
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char *real = realpath(path, nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
        exists = stat(target.c_str(), &st) == 0;
    }
    std::string dir, name, temp;
    split_path(target, &dir, &name);
    int fd = create_temp(dir, name, &temp);
    if (fd < 0) {
        if (access(target.c_str(), W_OK) != 0)
            return ras_fail(-1, "%s ERROR: cannot create a temporary file beside %s: %s\n", who,
                            path, std::strerror(errno));
        // A writable file in a folder that takes no new files: written where it is.
        int status = write(target.c_str());
        if (status != 0)
            unlink(target.c_str());
        return status;
    }
    if (exists && S_ISREG(st.st_mode))
        fchmod(fd, st.st_mode & 07777);
    close(fd);
    int status = write(temp.c_str());
    if (status != 0) {
        unlink(temp.c_str());
        return status;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return ras_fail(-1, "%s ERROR: cannot put the written file in place as %s: %s\n", who, path,
                        std::strerror(err));
    }
    return 0;
}
