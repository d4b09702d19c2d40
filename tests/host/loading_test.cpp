#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/plugin_entry_table.h"
#include "host/plugin_loader.h"
#include "host/plugin_registry.h"
#include "host_fixture.h"

namespace {

using host_test::loadFixtures;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int linesMentioning(const std::string& text, const std::string& needle) {
  int count = 0;
  for (const std::string& line : linesOf(text)) count += line.find(needle) != std::string::npos;
  return count;
}

TEST(HostLoading, LoadsEveryLibraryInNameOrderAndReportsTheBrokenOnesOnce) {
  const auto& loaded = loadFixtures();
  EXPECT_EQ(loaded.report.loaded, (std::vector<std::string>{"liba_current.so", "libb_legacy.so"}));
  EXPECT_EQ(loaded.report.failed, (std::vector<std::string>{"libc_not_elf.so", "libd_no_entry.so"}));
  EXPECT_EQ(linesMentioning(loaded.diagnostics, "libc_not_elf.so"), 1) << loaded.diagnostics;
  EXPECT_EQ(linesMentioning(loaded.diagnostics, "libd_no_entry.so"), 1) << loaded.diagnostics;
  EXPECT_EQ(linesMentioning(loaded.diagnostics, "VELTPluginMain"), 1) << loaded.diagnostics;
}

TEST(HostLoading, ASecondLoadOfTheSameFolderRunsNoEntryPointAgain) {
  loadFixtures();
  testing::internal::CaptureStderr();
  qx::host::PluginLoadReport again = qx::host::loadPluginFolder(HOST_FIXTURE_DIR);
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(again.loaded.empty());
  // The broken ones are not remembered as loaded, so they are named again.
  EXPECT_EQ(again.failed.size(), 2u);
  EXPECT_EQ(linesMentioning(diagnostics, "refused"), 0) << diagnostics;
}

// Another name of a library already loaded, in another folder, runs no entry
// point again: a symbolic link, and a hard link (no path leads from it to the
// first name).
TEST(HostLoading, AnotherNameOfALoadedLibraryRunsNoEntryPointAgain) {
  namespace fs = std::filesystem;
  loadFixtures();
  struct Case {
    const char* kind;
    void (*make)(const fs::path& target, const fs::path& link);
  };
  const Case cases[] = {
      {"symbolic link", [](const fs::path& t, const fs::path& l) { fs::create_symlink(t, l); }},
      {"hard link", [](const fs::path& t, const fs::path& l) { fs::create_hard_link(t, l); }},
  };
  // Beside the fixtures, so that a hard link stays on their file system.
  const fs::path folder = fs::path(HOST_FIXTURE_DIR).parent_path() / ("other-names-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make(fs::path(HOST_FIXTURE_DIR) / "liba_current.so", folder / "libz_again.so");
    const qx::host::PluginLoadReport report = qx::host::loadPluginFolder(folder);
    EXPECT_EQ(report.loaded, std::vector<std::string>{});
    EXPECT_EQ(report.failed, std::vector<std::string>{});
  }
  fs::remove_all(folder);
}

TEST(HostLoading, AMissingFolderLoadsNothing) {
  testing::internal::CaptureStderr();
  auto report = qx::host::loadPluginFolder("/nonexistent/quelba/Plugins");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(report.loaded.empty());
  EXPECT_TRUE(report.failed.empty());
}

// Refused records: one line each on standard error, never a crash, and what
// else the plug-in registered stays registered.
TEST(HostLoading, RefusedRecordsAreReportedOnceAndNothingElseIsLost) {
  const std::string& diagnostics = loadFixtures().diagnostics;
  struct Refusal {
    const char* needle;
  };
  const Refusal refusals[] = {
      {"\"NullTableZQV\" refused: property table is null but its count is 2"},
      {"\"BadMembersZQV\": method record with a null declaration refused"},
      {"\"Broken(a as\" cannot be parsed"},
      {"\"BadMembersZQV\": property record with a null name refused"},
      {"field of property \"Outside\" at offset 6 lies outside the 8 bytes"},
      {"global method record with a null declaration refused"},
      {"\"Also(x as\" cannot be parsed"},
      // A member without a function would shadow the real one of that name.
      {"class \"SubCounterZQV\": method \"Add(amount as integer) as integer\" has no function; refused"},
      {"extension of \"application\": method \"HelloZQV as string\" has no function; refused"},
      {"extension of \"application\": method \"FlagZQV as Boolean\" has no function; refused"},
      {"global method \"LastZQV as integer\" has no function; refused"},
      {"class \"SubCounterZQV\": property \"Count\" has neither getter nor setter; refused"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(linesMentioning(diagnostics, r.needle), 1) << r.needle << "\n" << diagnostics;
  }
  EXPECT_EQ(linesMentioning(diagnostics, "liba_current.so"), 12) << diagnostics;

  auto& registry = qx::host::PluginRegistry::instance();
  EXPECT_EQ(registry.findClass("NullTableZQV"), nullptr);
  struct Kept {
    const char* signature;
  };
  const Kept kept[] = {
      {"BadMembersZQV.Good as integer"},
      {"TwiceZQV(n as integer) as integer"},
      {"LastZQV as integer"},
      {"CounterZQV.Add(amount as integer) as integer"},
  };
  for (const Kept& k : kept) EXPECT_NE(RuntimeLookupPluginEntrypoint(k.signature), nullptr) << k.signature;
  // What the refused members would have shadowed binds to the real function.
  EXPECT_EQ(RuntimeLookupPluginEntrypoint("SubCounterZQV.Add(amount as integer) as integer"),
            RuntimeLookupPluginEntrypoint("CounterZQV.Add(amount as integer) as integer"));
  EXPECT_NE(RuntimeLookupPluginEntrypoint("application.HelloZQV as string"), nullptr);
  EXPECT_NE(RuntimeLookupPluginEntrypoint("application.FlagZQV as Boolean"), nullptr);
  auto last = reinterpret_cast<std::int32_t (*)()>(RuntimeLookupPluginEntrypoint("LastZQV as integer"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last(), 99);
  auto count = registry.findProperty("SubCounterZQV", "Count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->declaringClass, registry.findClass("CounterZQV"));
  ASSERT_NE(registry.findClass("BadMembersZQV"), nullptr);
  auto inside = registry.findProperty("BadMembersZQV", "Inside");
  EXPECT_TRUE(inside);
  EXPECT_FALSE(registry.findProperty("BadMembersZQV", "Outside"));
}

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Where the last loadable segment of a shared object ends in its file.
std::size_t endOfLoadedSegments(const std::string& library) {
  ElfW(Ehdr) header;
  std::memcpy(&header, library.data(), sizeof header);
  std::size_t end = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

// A copy of `library` whose ELF header says otherwise at `offset`.
std::string withHeaderBytes(std::string library, std::size_t offset, std::string_view bytes) {
  library.replace(offset, bytes.size(), bytes);
  return library;
}

// A copy of `library` made for another machine than its own.
std::string forOtherMachine(const std::string& library) {
  ElfW(Ehdr) header;
  std::memcpy(&header, library.data(), sizeof header);
  header.e_machine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
  return withHeaderBytes(library, 0, std::string_view(reinterpret_cast<const char*>(&header), sizeof header));
}

// A copy of `library` cut two section headers past the start of its section
// header table, its ELF header first changed by `change`: the loadable
// segments stay whole, so only the section headers tell that it is cut.
std::string cutInSectionHeaders(const std::string& library,
                                const std::function<void(ElfW(Ehdr)&, ElfW(Shdr)& first)>& change) {
  ElfW(Ehdr) header;
  std::memcpy(&header, library.data(), sizeof header);
  ElfW(Shdr) first;
  std::memcpy(&first, library.data() + header.e_shoff, sizeof first);
  const std::size_t cut = header.e_shoff + 2 * sizeof(ElfW(Shdr));
  change(header, first);
  std::string changed = library.substr(0, cut);
  changed.replace(0, sizeof header, reinterpret_cast<const char*>(&header), sizeof header);
  changed.replace(header.e_shoff, sizeof first, reinterpret_cast<const char*>(&first), sizeof first);
  return changed;
}

// The paths of the copies of the opened-marker plug-in that reached dlopen.
std::vector<std::string> openedMarkers() {
  const char* opened = std::getenv("HOST_FIXTURE_OPENED");
  return opened ? linesOf(opened) : std::vector<std::string>{};
}

// A folder of plug-ins that cannot be loaded beside three that can, loaded in
// a process of its own: dlopen of a cut file used to end the process with
// SIGBUS. Each is skipped with one line that says why, and never opened; the
// others load.
void loadBesideUnloadableFiles(const fs::path& folder) {
  const std::string process = bytesOf(SHIPPED_PROCESS_PLUGIN);
  const std::string fixture = bytesOf(fs::path(HOST_FIXTURE_DIR) / "libd_no_entry.so");
  const std::string marker = bytesOf(OPENED_MARKER_PLUGIN);
  ::unsetenv("HOST_FIXTURE_OPENED");
  struct Case {
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* why;  // empty: any reason
  } cases[] = {
      {"libcut_1000.so", [&](const fs::path& f) { writeBytes(f, process.substr(0, 1000)); }, "truncated"},
      {"libcut_4000.so", [&](const fs::path& f) { writeBytes(f, process.substr(0, 4000)); }, "truncated"},
      {"libcut_30000.so", [&](const fs::path& f) { writeBytes(f, process.substr(0, 30000)); }, "truncated"},
      {"libcut_in_last_segment.so",
       [&](const fs::path& f) { writeBytes(f, process.substr(0, endOfLoadedSegments(process) - 1)); }, "truncated"},
      {"libcut_in_header.so", [&](const fs::path& f) { writeBytes(f, process.substr(0, 40)); }, "truncated"},
      {"libother_class.so",
       [&](const fs::path& f) { writeBytes(f, withHeaderBytes(fixture, EI_CLASS, std::string(1, ELFCLASS32))); },
       "not an ELF shared object for this machine"},
      {"libother_machine.so", [&](const fs::path& f) { writeBytes(f, forOtherMachine(fixture)); },
       "not an ELF shared object for this machine"},
      {"libdangling.so", [](const fs::path& f) { fs::create_symlink("nothing-here.so", f); }, ""},
      {"libloop.so", [](const fs::path& f) { fs::create_symlink("libloop.so", f); }, ""},
      // More sections than the header's count holds: e_shnum 0, the real
      // count in the first section header, which lies inside the file.
      {"libcut_many_sections.so",
       [&](const fs::path& f) {
         writeBytes(f, cutInSectionHeaders(marker, [](ElfW(Ehdr)& h, ElfW(Shdr)& first) {
                      first.sh_size = h.e_shnum;
                      h.e_shnum = 0;
                    }));
       },
       "truncated"},
      // Section headers of no size this process knows.
      {"libcut_no_section_entry_size.so",
       [&](const fs::path& f) {
         writeBytes(f, cutInSectionHeaders(marker, [](ElfW(Ehdr)& h, ElfW(Shdr)&) { h.e_shentsize = 0; }));
       },
       "not an ELF shared object for this machine"},
      {"libcut_odd_section_entry_size.so",
       [&](const fs::path& f) {
         writeBytes(f, cutInSectionHeaders(marker, [](ElfW(Ehdr)& h, ElfW(Shdr)&) { h.e_shentsize /= 2; }));
       },
       "not an ELF shared object for this machine"},
  };
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* good : {"liba_current.so", "libb_legacy.so"})
    fs::create_symlink(fs::path(HOST_FIXTURE_DIR) / good, folder / good);
  // The whole marker plug-in shows that opening one leaves its trace.
  const fs::path wholeMarker = folder / "libwhole_marker.so";
  writeBytes(wholeMarker, marker);
  for (const Case& c : cases) c.make(folder / c.file);

  testing::internal::CaptureStderr();
  const qx::host::PluginLoadReport report = qx::host::loadPluginFolder(folder);
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  std::string problems;
  if (report.loaded != std::vector<std::string>{"liba_current.so", "libb_legacy.so", "libwhole_marker.so"})
    problems += "the whole plug-ins did not all load\n";
  for (const std::string& opened : openedMarkers()) {
    if (opened != wholeMarker.string()) problems += opened + " was opened\n";
  }
  if (openedMarkers() != std::vector<std::string>{wholeMarker.string()})
    problems += "the whole marker plug-in left no trace of its opening\n";
  for (const Case& c : cases) {
    if (std::count(report.failed.begin(), report.failed.end(), c.file) != 1) problems += c.file + std::string(" not failed\n");
    if (linesMentioning(diagnostics, c.file) != 1 ||
        linesMentioning(diagnostics, c.file + std::string(" not loaded: ") + c.why) != 1)
      problems += c.file + std::string(": not one line saying ") + c.why + "\n";
  }
  if (!problems.empty()) {
    std::fprintf(stderr, "%s%s", problems.c_str(), diagnostics.c_str());
    std::exit(99);
  }
  std::exit(0);
}

TEST(HostLoading, CutForeignAndDanglingPlugInsAreSkippedWithOneLineEach) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path folder = fs::path(HOST_FIXTURE_DIR).parent_path() / "UnloadablePlugins";
  EXPECT_EXIT(loadBesideUnloadableFiles(folder), testing::ExitedWithCode(0), "");
  fs::remove_all(folder);
}

TEST(HostLoading, TheLastAnnouncedControlVersionIsRecorded) {
  loadFixtures();
  EXPECT_EQ(qx::host::PluginRegistry::instance().announcedControlVersion(), 9);  // the legacy fixture, loaded last
}

}  // namespace
