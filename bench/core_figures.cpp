/*
 * Times loads and saves of a catalogue by handing two closures to MeasurePaired, one for each side
 * of the ratio, and takes peak memory from a child process. Timed loads fill a list made inside
 * their closure, while SaveAgainstDurableCopy loads its list beforehand and times the save alone.
 * ReadWhole serves both as the floor of a load and as the first half of the durable copy. For
 * memory, ChildPeakRssMb runs the benchmark again with --rss-child, and RssChildMain prints the
 * line that it parses.
 */
#include "bench/core_figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <vector>

#include "bench/child_process.h"
#include "bench/timing.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/large_array.h"
#include "storage/catalogue_file.h"
#include "tests/support/plain_load_and_save.h"

namespace bench {

namespace {

// The list is local, so building it and freeing it both count when a measured closure calls this.
void LoadAndSave(const std::string& input, const std::string& output) {
    catalogue::CatalogueList list;
    testing_support::LoadCatalogue(list, input);
    testing_support::SaveCatalogue(list, output);
}

void Load(const std::string& input) {
    catalogue::CatalogueList list;
    testing_support::LoadCatalogue(list, input);
}

}  // namespace

PairedCost LoadSaveScaling(const std::string& smaller, const std::string& larger,
                           const std::string& output, int runs) {
    // Both sides save to the same path, so afterwards it holds whichever catalogue was saved last.
    return MeasurePaired([&] { LoadAndSave(smaller, output); },
                         [&] { LoadAndSave(larger, output); }, runs);
}

PairedCost LoadScaling(const std::string& smaller, const std::string& larger, int runs) {
    return MeasurePaired([&] { Load(smaller); }, [&] { Load(larger); }, runs);
}

namespace {

// Closes the descriptor when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {
        // A throw here leaves no object behind, so the destructor never gets a negative
        // descriptor.
        if (fd < 0) {
            throw std::runtime_error("cannot open a file of the benchmark");
        }
    }
    ~Descriptor() { ::close(fd); }
    // A copy would close the same descriptor number a second time, perhaps after it had been given
    // to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The whole file in fresh memory of its size, by as few reads as it takes: the memory of
// the kind that the load keeps a file in.
catalogue::LargeArray<char> ReadWhole(const std::string& input, std::size_t& size) {
    const Descriptor in(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) {
        throw std::runtime_error("cannot stat " + input);
    }
    // The size is fixed here: bytes appended later are not read, and a file that shrinks meanwhile
    // ends in the throw below.
    size = static_cast<std::size_t>(st.st_size);
    catalogue::LargeArray<char> bytes(size + 1);
    // A read may return less than asked: for 10 bytes with 6 returned, the next call asks for 4 at
    // offset 6.
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(in.fd, bytes.data() + done, size - done);
        // Zero means the end came before `size` bytes; going on would loop for ever.
        if (got <= 0) {
            throw std::runtime_error("cannot read " + input);
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace

PairedCost LoadAgainstRead(const std::string& input, int runs) {
    return MeasurePaired(
        [&] {
            std::size_t size = 0;
            ReadWhole(input, size);
        },
        [&] { Load(input); }, runs);
}

namespace {

// The durable copy of the file that a safe save makes at least.
void DurableCopy(const std::string& input, const std::string& output) {
    // The copy lies in the directory of `output`, because a rename cannot cross file systems.
    const std::string temp = output + ".copy";
    const std::size_t slash = output.rfind('/');
    // "data/out.txt" gives "data"; a bare "out.txt" gives ".".
    const std::string dir = slash == std::string::npos ? "." : output.substr(0, slash);
    std::size_t size = 0;
    const catalogue::LargeArray<char> bytes = ReadWhole(input, size);
    {
        const Descriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = ::write(out.fd, bytes.data() + done, size - done);
            if (wrote <= 0) {
                throw std::runtime_error("cannot write " + temp);
            }
            done += static_cast<std::size_t>(wrote);
        }
        // Flushed before the rename, else a crash could leave `output` naming a file whose bytes
        // never reached the disk.
        if (::fsync(out.fd) != 0) {
            throw std::runtime_error("cannot flush " + temp);
        }
    }
    if (::rename(temp.c_str(), output.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + temp);
    }
    // The rename changes the directory, not the file, so it takes a flush of the directory to make
    // it last.
    const Descriptor directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::fsync(directory.fd);
}

}  // namespace

PairedCost SaveAgainstDurableCopy(const std::string& input, const std::string& output, int runs) {
    catalogue::CatalogueList list;
    testing_support::LoadCatalogue(list, input);
    return MeasurePaired([&] { DurableCopy(input, output); },
                         [&] { testing_support::SaveCatalogue(list, output); }, runs);
}

PairedCost LoadSaveAgainstPipeline(const std::string& input, const std::string& output,
                                   const std::string& pipeline_output, int runs) {
    // awk prints a line only when its first 51 characters are new: the count is still 0 at the
    // test and is raised after it. In sort, -f ignores case and -s keeps equal lines in the order
    // they came.
    const std::string command = "awk '!seen[substr($0,1,51)]++' " + ShellQuoted(input) +
                                " | LC_ALL=C sort -f -s > " + ShellQuoted(pipeline_output);
    return MeasurePaired(
        [&] {
            if (RunShell(command).status != 0) {
                throw std::runtime_error("the awk | sort pipeline failed");
            }
        },
        [&] { LoadAndSave(input, output); }, runs);
}

// The peak of a process never goes down, so measuring in this one would also show whatever ran
// earlier.
double ChildPeakRssMb(const std::string& file, const std::string& save_to) {
    std::vector<std::string> args = {"--rss-child", file};
    if (!save_to.empty()) {
        args.push_back(save_to);
    }
    const ChildResult child = RunSelf(args);
    const std::string value = ValueOf(child.output, "peak_rss_mb");
    if (child.status != 0 || value.empty()) {
        throw std::runtime_error("the memory probe process failed");
    }
    return std::stod(value);
}

int RssChildMain(const std::string& file, const std::string& save_to) {
    catalogue::CatalogueList list;
    try {
        testing_support::LoadCatalogue(list, file);
        if (!save_to.empty()) {
            testing_support::SaveCatalogue(list, save_to);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "phonodex_bench: loading %s or saving it failed: %s\n", file.c_str(),
                     error.what());
        return 1;
    }
    // Read after the load and the save, so the peak covers both.
    std::printf("peak_rss_mb %.2f\n", PeakRssMb());
    return 0;
}

}  // namespace bench
