#include "model/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sanitizers.h"

namespace {

struct Mapping {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  std::string path;
  bool largePages = false;  // "hg" among the mapping's VmFlags
};

std::vector<Mapping> mappings() {
  std::vector<Mapping> result;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.rfind("VmFlags:", 0) == 0) {
      if (!result.empty()) result.back().largePages = (line + " ").find(" hg ") != std::string::npos;
      continue;
    }
    const auto dash = line.find('-');
    if (dash == std::string::npos || line.find(':') < dash) continue;
    Mapping m;
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode;
    fields >> range >> perms >> offset >> device >> inode;
    m.from = std::stoull(range.substr(0, dash), nullptr, 16);
    m.to = std::stoull(range.substr(dash + 1), nullptr, 16);
    std::getline(fields >> std::ws, m.path);
    result.push_back(m);
  }
  return result;
}

const Mapping* mappingOf(const std::vector<Mapping>& all, const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  for (const Mapping& m : all)
    if (m.from <= at && at < m.to) return &m;
  return nullptr;
}

bool systemOffersLargePages() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return !text.empty() && text.find("[never]") == std::string::npos;
}

#if defined(__GLIBC__)
TEST(ThreadHeap, AWorkersArenaIsAdvisedAndNothingElse) {
  if (!systemOffersLargePages() || sizeof(void*) != 8) GTEST_SKIP() << "no transparent huge pages here";
  if (KESTREL_ASAN) GTEST_SKIP() << "the sanitizer's allocator has no glibc arenas";
  void* block = nullptr;
  std::vector<Mapping> seen;
  std::thread worker([&] {
    ku::preferLargePagesForThreadHeap();
    block = std::malloc(256);
    seen = mappings();
    std::free(block);
  });
  worker.join();
  const Mapping* arena = mappingOf(seen, block);
  ASSERT_NE(arena, nullptr);
  EXPECT_TRUE(arena->path.empty());
  // Where free memory goes back to a host the advice would cost more than
  // it saves, and is not given.
  EXPECT_EQ(arena->largePages, ku::largePagesPay());

  // On the main thread the range around the main heap holds the program's
  // own files and the heap itself, which is left to prepareHeap: the call
  // must leave every mapping as it was.
  const std::vector<Mapping> before = mappings();
  ku::preferLargePagesForThreadHeap();
  const std::vector<Mapping> after = mappings();
  for (const Mapping& m : after) {
    const Mapping* old = mappingOf(before, reinterpret_cast<const void*>(m.from));
    if (old == nullptr) continue;  // mapped since, by the reading itself
    EXPECT_EQ(old->largePages, m.largePages) << m.path;
  }
}

// Every range given the advice loses it: two blocks advised as a table's
// bytes are, and a worker's heap where glibc's allocator serves it (the
// sanitizer's allocator has no glibc arenas, so its build checks the blocks).
TEST(ThreadHeap, WithdrawingTakesTheAdviceBackFromEveryRange) {
  if (!systemOffersLargePages() || sizeof(void*) != 8) GTEST_SKIP() << "no transparent huge pages here";
  if (!ku::largePagesPay()) GTEST_SKIP() << "no advice is given here";
  // Blocks about to be written, and a worker's heap.
  constexpr std::size_t kSize = std::size_t{8} << 20;
  std::vector<char*> ranges;
  for (int i = 0; i < 2; ++i) {
    void* range = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(range, MAP_FAILED);
    ranges.push_back(static_cast<char*>(range));
    ku::preferLargePages(range, kSize);
    ranges.back()[0] = 1;
  }
  // A whole 2 MB step of each block (its start need not be one).
  std::vector<const void*> advisedAt;
  for (char* range : ranges) advisedAt.push_back(range + (std::size_t{2} << 20));
  void* block = nullptr;
  if (!KESTREL_ASAN) {
    std::thread worker([&] {
      ku::preferLargePagesForThreadHeap();
      block = std::malloc(256);
    });
    worker.join();
    advisedAt.push_back(block);
  }
  const std::vector<Mapping> before = mappings();
  for (const void* p : advisedAt) {
    const Mapping* advised = mappingOf(before, p);
    ASSERT_NE(advised, nullptr);
    EXPECT_TRUE(advised->largePages) << std::hex << advised->from;
  }

  ku::withdrawLargePages();
  const std::vector<Mapping> after = mappings();
  for (const void* p : advisedAt) {
    const Mapping* withdrawn = mappingOf(after, p);
    ASSERT_NE(withdrawn, nullptr);
    EXPECT_FALSE(withdrawn->largePages) << std::hex << withdrawn->from;
  }
  // The memory itself stays as it was.
  for (char* range : ranges) {
    EXPECT_EQ(range[0], 1);
    munmap(range, kSize);
  }
  std::free(block);
}
#endif

TEST(ThreadHeap, LargePagesAreOffOnlyWhereABalloonTakesFreePageReports) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "kestrel-balloon";
  std::filesystem::remove_all(root);
  const auto device = [&](const std::string& name, const std::string& features) {
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "features") << features << "\n";
  };
  EXPECT_FALSE(ku::balloonTakesFreedPages((root / "absent").string()));
  std::filesystem::create_directories(root);
  EXPECT_FALSE(ku::balloonTakesFreedPages(root.string()));
  // The driver folder's other entries hold no features; a file that looks
  // like one there is not a device.
  device("module", "0000011111");
  EXPECT_FALSE(ku::balloonTakesFreedPages(root.string()));
  // Stats and deflate on exit (bits 1 and 2), reporting off; a short list.
  device("virtio0", "0110000000000000000000000000000010000000");
  device("virtio1", "0110");
  EXPECT_FALSE(ku::balloonTakesFreedPages(root.string()));
  // Bit 5: free page reporting, as a Firecracker guest's balloon offers it.
  device("virtio2", "0110010100000000000000000000000010000000");
  EXPECT_TRUE(ku::balloonTakesFreedPages(root.string()));
  std::filesystem::remove_all(root);
}

TEST(ThreadHeap, LargePagesPayWhereFaultsCostMoreThanColdLargePages) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "kestrel-paging";
  std::filesystem::remove_all(root);
  const std::filesystem::path quiet = root / "quiet", reporting = root / "reporting", shadowing = root / "pvm";
  std::filesystem::create_directories(quiet / "virtio0");
  std::ofstream(quiet / "virtio0" / "features") << "0110000000000000000000000000000010000000\n";
  std::filesystem::create_directories(reporting / "virtio0");
  std::ofstream(reporting / "virtio0" / "features") << "0110010100000000000000000000000010000000\n";
  std::filesystem::create_directories(shadowing / "parameters");
  const struct {
    std::filesystem::path balloon, guest;
    bool pay;
  } cases[] = {
      {root / "absent", root / "absent", true},   // no balloon: freed memory stays
      {quiet, shadowing, true},                   // a balloon that takes no reports
      {reporting, root / "absent", false},        // cold 2 MB pages cost more than 4 KB faults
      {reporting, shadowing, true},               // every 4 KB fault is a trip to the hypervisor
  };
  for (const auto& c : cases)
    EXPECT_EQ(ku::largePagesPayOn(c.balloon.string(), c.guest.string()), c.pay) << c.balloon << " " << c.guest;
  std::filesystem::remove_all(root);
}

}  // namespace
