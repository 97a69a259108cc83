// Golden tests of the pathlist program. Each case runs the built binary in data/ (so file
// names in messages are as given) and compares standard output, standard error and the exit
// status with data/expected/<case>.out and .err. The fixtures and the expected texts are
// written by data/make_fixtures.py.
#include "../multipath/random_doc.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string slurp(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct run_result {
    int status;
    std::string out, err;
};

// Runs pathlist with the arguments and the standard input text, in the fixture folder.
run_result run_pathlist(const std::vector<std::string> &args, const std::string &input)
{
    char dir[] = "/tmp/pathlist_testXXXXXX";
    if (!mkdtemp(dir))
        return {-1, "", "mkdtemp failed"};
    std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out",
                err = std::string(dir) + "/err";
    std::ofstream(in, std::ios::binary) << input;

    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv{const_cast<char *>(PATHLIST_BIN)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int fin = open(in.c_str(), O_RDONLY);
        int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fin < 0 || fout < 0 || ferr < 0 || chdir(PATHLIST_DATA) != 0)
            _exit(127);
        alarm(10); // a run that waits (on a FIFO, say) is killed and fails its case
        dup2(fin, 0);
        dup2(fout, 1);
        dup2(ferr, 2);
        execv(PATHLIST_BIN, argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run_result r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, slurp(out), slurp(err)};
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(dir);
    return r;
}

TEST(Pathlist, Golden)
{
    static const struct {
        const char *id;
        std::vector<std::string> args;
        const char *input;
        int status;
    } cases[] = {
        {"header_only", {"header.mp"}, "", 0},
        {"all", {"doc.mp"}, "", 0},
        {"one_path", {"doc.mp", "circle"}, "", 0},
        {"no_such_path", {"doc.mp", "nothere"}, "", 0},
        {"one_track", {"doc.mp", "circle", "y"}, "", 0},
        {"track_and_constant", {"doc.mp", "circle", "x", "interior"}, "", 0},
        {"constant_only", {"doc.mp", "circle", "blur"}, "", 0},
        {"filter_matches_nothing", {"doc.mp", "circle", "zzz"}, "", 0},
        {"no_tracks", {"doc.mp", "notracks"}, "", 0},
        {"invalid_type", {"doc.mp", "badtype"}, "", 0},
        {"long_names", {"doc.mp", "a_path_with_a_rather_long_name"}, "", 0},
        {"twin_names", {"doc.mp", "twins"}, "", 0},
        {"many_tracks", {"many.mp"}, "", 0},
        {"missing_file", {"nofile.mp"}, "", 255},
        {"not_multipath", {"notmp.mp"}, "", 255},
        {"truncated", {"truncated.mp"}, "", 255},
        {"padded", {"padded.mp"}, "", 255},
        {"directory", {"expected"}, "", 255},
        {"no_arguments", {}, "", 255},
        {"extra_argument", {"doc.mp", "circle", "x", "y", "z"}, "", 255},
        {"lone_dash", {"-"}, "", 255},
        {"bad_flag", {"doc.mp", "-v"}, "", 255},
        {"stdin", {"-stdin"}, "\"doc.mp\"\n'circle' y\n", 0},
        {"stdin_missing_file", {"-stdin"}, "", 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        run_result r = run_pathlist(c.args, c.input);
        std::string base = std::string(PATHLIST_DATA) + "/expected/" + c.id;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, slurp(base + ".out"));
        EXPECT_EQ(r.err, slurp(base + ".err"));
    }
}

// A FIFO named as the document is refused at once; opening it for reading would wait for a
// writer that never comes.
TEST(Pathlist, FifoIsRefusedAtOnce)
{
    char dir[] = "/tmp/pathlist_fifoXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string fifo = std::string(dir) + "/doc.mp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_result r = run_pathlist({fifo}, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "mp ERROR: cannot open path file " + fifo + "\nERROR: cannot open " + fifo + "\n");
    std::remove(fifo.c_str());
    rmdir(dir);
}

// The listing of a document as the tool documents it, made from the model.
std::string listing_of(const random_doc::Doc &d)
{
    static const char *const types[] = {"Unknown", "Bspline", "Linear", "Pblend", "Mono", "Bezier"};
    std::string out;
    char line[512];
    for (const random_doc::Path &p : d.paths) {
        out += "\npath " + p.name + (p.closed ? " (Closed)\n" : " (Open)\n");
        for (size_t k = 0; k < p.constant_names.size(); k++) {
            std::snprintf(line, sizeof line, "%20.20s %10.5f\n", p.constant_names[k].c_str(),
                          random_doc::as_float(p.constant_values[k]));
            out += line;
        }
        out += "Type      ";
        for (const std::string &t : p.track_names) {
            std::snprintf(line, sizeof line, "%11.11s ", t.c_str());
            out += line;
        }
        out += "\n";
        for (const random_doc::Point &pt : p.points) {
            if (pt.type <= 5)
                std::snprintf(line, sizeof line, "%10.10s", types[pt.type]);
            else
                std::snprintf(line, sizeof line, "%7.7s%3d", "Invalid", pt.type);
            out += line;
            for (uint32_t v : pt.values) {
                std::snprintf(line, sizeof line, "%11.4f ", random_doc::as_float(v));
                out += line;
            }
            out += "\n";
        }
    }
    return out;
}

// Property: any valid document (empty path names, zero link words, arbitrary ignored words)
// lists exactly; a cut inside one of its records is refused with status 255.
TEST(Pathlist, RandomValidDocumentsListExactly)
{
    std::mt19937 rng(1214);
    char dir[] = "/tmp/pathlist_randomXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string doc = std::string(dir) + "/doc.mp";
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        const random_doc::Doc d = random_doc::random_doc(rng);
        random_doc::Layout at;
        const std::string bytes = random_doc::bytes_of(d, &at);
        std::ofstream(doc, std::ios::binary) << bytes;
        run_result r = run_pathlist({doc}, "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, listing_of(d));
        if (d.paths.empty())
            continue;
        // Cut in the middle of the last record.
        const size_t last = at.record_at.back();
        std::ofstream(doc, std::ios::binary) << bytes.substr(0, last + (at.size - last) / 2);
        r = run_pathlist({doc}, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "mp ERROR: " + doc + " is damaged\nERROR: cannot open " + doc + "\n");
    }
    std::remove(doc.c_str());
    rmdir(dir);
}

// `pathlist -stdin` with a line longer than a line may be: refused at once with status 255, as
// every failure of the tool, after the line saying why.
TEST(Pathlist, OverLongStdinLineFailsWith255)
{
    run_result r = run_pathlist({"-stdin"}, "doc.mp " + std::string(1 << 20, 'x') + "\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "input line too long\nusage: pathlist file.mp [path [track [track]]]\n");
}

// --help, -h and --version: the text on standard output and status 0, wherever they stand.
TEST(Pathlist, HelpAndVersion)
{
    static const struct {
        const char *id;
        std::vector<std::string> args;
        const char *starts;
    } cases[] = {
        {"help", {"--help"}, "usage: pathlist file.mp [path [track [track]]]\n"},
        {"h", {"-h"}, "usage: pathlist file.mp [path [track [track]]]\n"},
        {"help-after-file", {"doc.mp", "--help"}, "usage: pathlist file.mp"},
        {"version", {"--version"}, "pathlist version "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        run_result r = run_pathlist(c.args, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    }
}

} // namespace
