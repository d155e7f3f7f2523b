// Runs a fuzz target without libFuzzer: every seed of the corpus folders given, then a
// fixed number of mutations of them drawn from a fixed seed, so that a failure found in
// CI repeats on any machine. On a crash the input being run is saved as
// fuzz-failure-<target>.bin in the current folder.
//
//   fuzz_<target> [--mutations N] [--seed S] PATH...   (folders of seeds, or files)
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the signal handler saves: set before each run, read only by the handler.
const Bytes* g_current = nullptr;
char g_failurePath[512];
char g_caseText[256];

void WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= std::size_t(n);
    }
}

void OnCrash(int sig)
{
    // Only async-signal-safe calls here.
    WriteAll(2, g_caseText, std::strlen(g_caseText));
    if (g_current) {
        const int fd = ::open(g_failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            WriteAll(fd, g_current->data(), g_current->size());
            ::close(fd);
            const char saved[] = "input saved as ";
            WriteAll(2, saved, sizeof saved - 1);
            WriteAll(2, g_failurePath, std::strlen(g_failurePath));
            WriteAll(2, "\n", 1);
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool ReadFile(const fs::path& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Numbers from std::mt19937 itself, never a distribution: the distributions differ
// between standard libraries, the engine does not.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::size_t(engine_()) % n; }
    std::uint8_t Byte() { return std::uint8_t(engine_()); }

private:
    std::mt19937 engine_;
};

// Bytes that change meaning in the inputs we read: limits, braces, quotes, escapes.
constexpr std::uint8_t kSpecial[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, '{', '}', '\\', '\'',
                                     '#', '$', '(', ')', '<', '>', '=', '-', '9', '\n'};
constexpr std::size_t kMaxInput = 1 << 20;

void MutateOnce(Bytes& b, const std::vector<Bytes>& seeds, Random& rnd)
{
    switch (rnd.Below(8)) {
    case 0:  // flip a bit
        if (!b.empty())
            b[rnd.Below(b.size())] ^= std::uint8_t(1u << rnd.Below(8));
        break;
    case 1:  // any byte
        if (!b.empty())
            b[rnd.Below(b.size())] = rnd.Byte();
        break;
    case 2:  // a byte that matters
        if (!b.empty())
            b[rnd.Below(b.size())] = kSpecial[rnd.Below(sizeof kSpecial)];
        break;
    case 3:  // cut off
        b.resize(rnd.Below(b.size() + 1));
        break;
    case 4: {  // delete a run
        if (b.empty())
            break;
        const std::size_t at = rnd.Below(b.size());
        const std::size_t n = 1 + rnd.Below(std::min<std::size_t>(b.size() - at, 64));
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
        break;
    }
    case 5: {  // insert random bytes
        const std::size_t at = rnd.Below(b.size() + 1);
        Bytes extra(1 + rnd.Below(16));
        for (auto& x : extra)
            x = rnd.Byte();
        b.insert(b.begin() + std::ptrdiff_t(at), extra.begin(), extra.end());
        break;
    }
    case 6: {  // repeat a run of the input elsewhere in it
        if (b.empty())
            break;
        const std::size_t from = rnd.Below(b.size());
        const std::size_t n = 1 + rnd.Below(std::min<std::size_t>(b.size() - from, 256));
        const Bytes run(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + n));
        const std::size_t at = rnd.Below(b.size() + 1);
        b.insert(b.begin() + std::ptrdiff_t(at), run.begin(), run.end());
        break;
    }
    default: {  // splice: this input's head, another seed's tail
        const Bytes& other = seeds[rnd.Below(seeds.size())];
        const std::size_t head = rnd.Below(b.size() + 1);
        const std::size_t tail = rnd.Below(other.size() + 1);
        b.resize(head);
        b.insert(b.end(), other.begin() + std::ptrdiff_t(tail), other.end());
        break;
    }
    }
    if (b.size() > kMaxInput)
        b.resize(kMaxInput);
}

void Run(const Bytes& input, const char* what)
{
    std::snprintf(g_caseText, sizeof g_caseText, "fuzz: failed on %s\n", what);
    g_current = &input;
    // A copy of exactly the input's size, so reading past its end is a fault a sanitizer
    // or the heap can notice.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[std::max<std::size_t>(input.size(), 1)]);
    std::copy(input.begin(), input.end(), copy.get());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : copy.get(), input.size());
    g_current = nullptr;
}

int Usage()
{
    std::fputs("usage: fuzz_<target> [--mutations N] [--seed S] PATH...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    long mutations = 1000;
    std::uint32_t seed = 20261219;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mutations" && i + 1 < argc)
            mutations = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            paths.emplace_back(arg);
    }
    if (paths.empty() || mutations < 0)
        return Usage();

    std::vector<fs::path> files;
    for (const fs::path& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file(ec))
                    files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    // Directory order differs between machines; the mutations must not.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> seeds;
    for (const fs::path& f : files) {
        Bytes b;
        if (!ReadFile(f, b)) {
            std::fprintf(stderr, "fuzz: cannot read %s\n", f.c_str());
            return 2;
        }
        seeds.push_back(std::move(b));
    }
    if (seeds.empty()) {
        std::fputs("fuzz: no seeds\n", stderr);
        return 2;
    }

    const std::string name = fs::path(argv[0]).filename().string();
    std::snprintf(g_failurePath, sizeof g_failurePath, "fuzz-failure-%s.bin", name.c_str());
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, OnCrash);

    for (std::size_t i = 0; i < seeds.size(); ++i)
        Run(seeds[i], files[i].c_str());
    Random rnd(seed);
    char what[128];
    for (long m = 0; m < mutations; ++m) {
        Bytes input = seeds[rnd.Below(seeds.size())];
        for (std::size_t k = 1 + rnd.Below(4); k > 0; --k)
            MutateOnce(input, seeds, rnd);
        std::snprintf(what, sizeof what, "mutation %ld of seed %u", m, seed);
        Run(input, what);
    }
    std::printf("%s: %zu seeds and %ld mutations read without a fault\n", name.c_str(), seeds.size(), mutations);
    return 0;
}
