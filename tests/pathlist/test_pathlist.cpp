// Golden tests of the pathlist program. Each case runs the built binary in data/ (so file
// names in messages are as given) and compares standard output, standard error and the exit
// status with data/expected/<case>.out and .err. The fixtures and the expected texts are
// written by data/make_fixtures.py.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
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

} // namespace
