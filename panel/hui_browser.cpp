// The file browser: a modal chooser with its own window and event manager. It lists the
// subdirectories and files of a directory and hands back the chosen name, relative to the
// working directory when the file lies below it.
#include "hui_int.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The widget names in each line's second field are the names the callbacks and HUI_set_string
// calls below address. The label text after "directory" is replaced on every listing. The
// paragraphs after "Help" are titled by widget label or name.
static const char *browser_description =
    "380 450\n"
    "Bold_label;;Directory:;10;425;\n"
    "Label;directory;/usr/people/ulma;100;425;\n"
    "Bold_label;;Set;10;400;\n"
    "Bold_label;;directory:;10;385;\n"
    "Button;up;Up;10;350;84;\n"
    "Button;slash;/;10;320;84;\n"
    "Button;original;Original;10;290;84;\n"
    "Scrolling_list;files;;100;90;370;282;\n"
    "Scrolling_list;directories;;100;288;370;400;\n"
    "Bold_label;;Files:;10;268;\n"
    "Bold_label;;New file:;10;60;\n"
    "Text_input;file;foo;100;58;370;\n"
    "Button;accept;Accept;216;10;290;\n"
    "Button;cancel;Cancel;296;10;370;\n"
    "Help\n"
    "This is the Corvelight file browser.  It allows you to roam the directory structure, "
    "looking for files.\n"
    "\n"
    "directory\n"
    "The directory whose contents are listed below.\n"
    "\n"
    "Up\n"
    "Goes to the directory above the one shown.\n"
    "\n"
    "/\n"
    "Goes to the root directory.\n"
    "\n"
    "Original\n"
    "Goes back to the directory the browser started in.\n"
    "\n"
    "files\n"
    "The files of the directory. Picking one copies its name into the New file field.\n"
    "\n"
    "directories\n"
    "The subdirectories of the directory. Picking one lists it.\n"
    "\n"
    "file\n"
    "The name of the file to choose. Return or Tab accepts it.\n"
    "\n"
    "Accept\n"
    "Chooses the file named in the New file field.\n"
    "\n"
    "Cancel\n"
    "Closes the browser without choosing; the caller receives an empty text.\n";

// The browser's state: one set for the program.
static struct {
    // The panel and its event manager are built on the first call and reused by later calls.
    HUI *panel = nullptr;
    QMGR *qmgr = nullptr;
    // The working directory at the current call: the target of Original and the base for relative
    // results.
    std::string start_dir;
    // The directory currently listed. It is joined with picked subdirectories and with the
    // accepted file name.
    std::string dir;
    std::string suffix;
    bool has_suffix = false;
    std::string result;
    // Set by Accept or Cancel; it ends the event loop in HUI_browser_suffix.
    bool done = false;
} browser;

HUI *hui_browser_panel(void)
{
    return browser.panel;
}

void hui_browser_reset(void)
{
    // Once the manager is dropped, the next browser call builds a new panel and manager.
    if (browser.qmgr)
        QMGR_destroy(browser.qmgr);
    browser.panel = nullptr; // freed with every other panel
    browser.qmgr = nullptr;
    browser.done = false;
    browser.result.clear();
}

static std::string working_directory()
{
    std::vector<char> buf(1024);
    // The buffer doubles as long as getcwd reports ERANGE; any other failure yields "/".
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return buf.data();
        if (errno != ERANGE)
            return "/";
        buf.resize(buf.size() * 2);
    }
}

// The label shows a long path as "..." and its last components, at most 40 characters of them.
std::string hui_browser_label(const std::string &path)
{
    // Otherwise rest moves from slash to slash until the tail is at most 40 characters. The tail
    // starts at a slash, so the label reads ".../dir/sub". A path whose last component alone is
    // longer than that is returned whole.
    if (path.size() < 40)
        return path;
    size_t rest = 0;
    while (path.size() - rest > 40) {
        size_t slash = path.find('/', rest + 1);
        if (slash == std::string::npos)
            return path;
        rest = slash;
    }
    return "..." + path.substr(rest);
}

void browser_list_directory(const std::string &path)
{
    // browser.dir and the label change even when the directory cannot be opened, but the two lists
    // then keep their old lines.
    browser.dir = path;
    HUI_set_string(browser.panel, "directory", hui_browser_label(path).c_str());
    DIR *d = opendir(path.c_str());
    if (!d) {
        hui_err(0, "Cannot open directory %s\n", path.c_str());
        return;
    }
    std::vector<std::string> dirs, files;
    while (struct dirent *e = readdir(d)) {
        const char *name = e->d_name;
        // Names beginning with '.' are hidden, "." and ".." among them, so Up is the only way to
        // the parent.
        if (name[0] == '.')
            continue;
        std::string full = path + "/" + name;
        struct stat st;
        // stat follows links, so a link to a directory lists as a directory. Entries that stat
        // rejects, and types other than directory or regular file, are left out.
        if (stat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(name);
        } else if (S_ISREG(st.st_mode)) {
            size_t n = strlen(name), k = browser.suffix.size();
            // A name must be strictly longer than the suffix, so a file named exactly the suffix
            // is not listed.
            if (!browser.has_suffix || (n > k && strcmp(name + n - k, browser.suffix.c_str()) == 0))
                files.push_back(name);
        }
    }
    closedir(d);
    // Bytewise order, so upper-case names sort before lower-case ones.
    auto by_strcmp = [](const std::string &a, const std::string &b) {
        return strcmp(a.c_str(), b.c_str()) < 0;
    };
    std::sort(dirs.begin(), dirs.end(), by_strcmp);
    std::sort(files.begin(), files.end(), by_strcmp);
    std::string f, ds;
    for (const std::string &s : files)
        f += s + "\n";
    for (const std::string &s : dirs)
        ds += s + "\n";
    HUI_set_string(browser.panel, "files", f.c_str());
    HUI_set_string(browser.panel, "directories", ds.c_str());
}

std::string hui_browser_up(const std::string &dir)
{
    size_t slash = dir.rfind('/');
    // "/a/b" gives "/a". "/a" gives "/" because its only slash is at index 0, and a name without a
    // slash also gives "/".
    return slash == std::string::npos || slash == 0 ? "/" : dir.substr(0, slash);
}

static void browser_up(HUI_widget *, void *)
{
    browser_list_directory(hui_browser_up(browser.dir));
}

static void browser_slash(HUI_widget *, void *)
{
    browser_list_directory("/");
}

static void browser_original(HUI_widget *, void *)
{
    browser_list_directory(browser.start_dir);
}

static void browser_directories(HUI_widget *w, void *)
{
    char name[HUI_ONE_STRING];
    HUI_get_one_string(w->panel, "directories", name);
    // At the root the name gets a single leading slash instead of "//name".
    browser_list_directory(browser.dir == "/" ? std::string("/") + name : browser.dir + "/" + name);
}

static void browser_files(HUI_widget *w, void *)
{
    char name[HUI_ONE_STRING];
    HUI_get_one_string(w->panel, "files", name);
    // Picking a file only fills the field; Accept or Return still has to be chosen.
    HUI_set_string(w->panel, "file", name);
}

std::string hui_browser_result(const std::string &start, const std::string &dir,
                               const std::string &file)
{
    if (dir == start)
        return file;
    // Example: start "/home/u" with dir "/home/u/img" and file "a.png" gives "img/a.png". The
    // slash check keeps "/home/ux" from counting as lying below "/home/u", so that case gives
    // "/home/ux/a.png".
    if (dir.size() > start.size() && dir.compare(0, start.size(), start) == 0 &&
        dir[start.size()] == '/')
        return dir.substr(start.size() + 1) + "/" + file;
    return dir + "/" + file;
}

static void browser_accept(HUI_widget *w, void *)
{
    // Also the callback of the "file" text input, so Return or Tab accepts. A missing field counts
    // as an empty name.
    const char *file = HUI_get_string(w->panel, "file");
    browser.result = hui_browser_result(browser.start_dir, browser.dir, file ? file : "");
    browser.done = true;
}

static void browser_cancel(HUI_widget *, void *)
{
    browser.result.clear();
    browser.done = true;
}

void HUI_browser(char *out, size_t size)
{
    HUI_browser_suffix(nullptr, out, size);
}

void HUI_browser_suffix(const char *suffix, char *out, size_t size)
{
    // has_suffix separates a null suffix, which lists every regular file, from a given one.
    browser.has_suffix = suffix != nullptr;
    browser.suffix = suffix ? suffix : "";
    browser.result.clear();
    if (browser.panel) {
        HUI_reopen(browser.panel);
    } else {
        browser.qmgr = QMGR_new();
        browser.panel = HUI_new(browser.qmgr, browser_description, "Browser");
        // When the panel cannot be built, the caller receives "" at once.
        if (!browser.panel) {
            if (out && size)
                out[0] = '\0';
            return;
        }
        HUI *p = browser.panel;
        HUI_set_callback(p, "up", browser_up, nullptr);
        HUI_set_callback(p, "slash", browser_slash, nullptr);
        HUI_set_callback(p, "original", browser_original, nullptr);
        HUI_set_callback(p, "file", browser_accept, nullptr);
        HUI_set_callback(p, "directories", browser_directories, nullptr);
        HUI_set_callback(p, "files", browser_files, nullptr);
        HUI_set_callback(p, "accept", browser_accept, nullptr);
        HUI_set_callback(p, "cancel", browser_cancel, nullptr);
    }
    // Read again on every call, so Original and relative names refer to the directory current at
    // this call.
    browser.start_dir = working_directory();
    HUI_set_string(browser.panel, "directory", browser.start_dir.c_str());
    HUI_set_string(browser.panel, "file", "");
    browser_list_directory(browser.start_dir);

    browser.done = false;
    while (!browser.done) {
        Int16 v = 0;
        // qread waits for the next device event. QMGR_event passes it to the browser's own
        // manager, which runs the callbacks above, so the loop ends only through Accept, Cancel or
        // a device code of 0.
        Int32 dev = qread(&v);
        if (dev == 0) { // no input can ever arrive: nobody can answer the browser
            browser.result.clear();
            break;
        }
        QMGR_event(browser.qmgr, (Int16)dev, v);
    }
    // A window number below 1 means the panel is already closed.
    if (browser.panel->win > 0)
        HUI_close(browser.panel);
    if (!out || !size)
        return;
    // A name of size - 1 characters still fits with its terminator; a longer one yields "" after
    // the message instead of being cut.
    if (browser.result.size() >= size) {
        hui_err(0, "HUI_browser ERROR: the name %s does not fit\n", browser.result.c_str());
        out[0] = '\0';
        return;
    }
    memcpy(out, browser.result.c_str(), browser.result.size() + 1);
}
