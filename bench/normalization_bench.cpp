// The computations of one drop check (the text's protected NFC, its NFKC, and
// NFKC of each character) as the checker makes them, through the plug-in entry
// table and the real CF-string and regular-expression plug-ins, beside the same
// answers computed straight with ICU. Each sample comes as a long path (4 KB)
// and sixteen times as long (64 KB). Goals: each check of a path of 4 KB or
// less within 60 times ICU's check of the same path in the same run; each
// case of a 64 KB path at most 32 times the 4 KB one (twice linear).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "app/unicode_normalize.h"
#include "checker_in_process.h"
#include "comparison_reporter.h"
#include "goals.h"
#include "icu_reference.h"
#include "runtime/string.h"
#include "sample_paths.h"

namespace {

using namespace qx;
using quelba::bench::IcuReference;
using quelba::bench::Mark;

struct CheckerAnswers {
  String protectedNFC;
  String nfkc;
  std::vector<Mark> marks;
};

std::int32_t utf16Length(const String& s) { return Len(ConvertEncoding(s, Encodings::UTF16)); }

// Every character that NFKC changes, found one character at a time as the
// window's marking pass does.
std::vector<Mark> checkerMarks(const String& text) {
  std::vector<Mark> marks;
  const std::int32_t count = Len(text);
  std::int32_t offset = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const String c = Mid(text, i, 1);
    const std::int32_t length = utf16Length(c);
    if (c != UnicodeNormalize::NFKC(c)) marks.push_back(Mark{offset, length});
    offset += length;
  }
  return marks;
}

CheckerAnswers checkerCheck(const String& text) {
  CheckerAnswers answers{UnicodeNormalize::NFC_Safety(text), UnicodeNormalize::NFKC(text), {}};
  if (answers.protectedNFC != answers.nfkc) answers.marks = checkerMarks(text);
  return answers;
}

struct Sample {
  std::string name;
  std::string utf8;
  std::string mismatch;  // why the two sides disagree; empty when they agree
};

// Both sides must give the same answers before their times mean anything.
std::string compareAnswers(const CheckerAnswers& checker, const quelba::bench::IcuCheckAnswers& icu) {
  if (checker.protectedNFC.utf8() != quelba::bench::toUTF8(icu.protectedNFC)) return "protected NFC differs from ICU's";
  if (checker.nfkc.utf8() != quelba::bench::toUTF8(icu.nfkc)) return "NFKC differs from ICU's";
  if (checker.marks != icu.marks) {
    return "marks differ: " + std::to_string(checker.marks.size()) + " against ICU's " + std::to_string(icu.marks.size());
  }
  return {};
}

void registerPair(const std::string& caseName, const Sample& sample, std::function<void(const String&)> checker,
                  std::function<void(const std::string&, const icu::UnicodeString&)> reference) {
  benchmark::RegisterBenchmark((caseName + "/checker").c_str(), [&sample, checker](benchmark::State& state) {
    if (!sample.mismatch.empty()) {
      state.SkipWithError(sample.mismatch.c_str());
      return;
    }
    const String text(sample.utf8);
    for (auto _ : state) checker(text);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((caseName + "/ICU").c_str(), [&sample, reference](benchmark::State& state) {
    if (!sample.mismatch.empty()) {
      state.SkipWithError(sample.mismatch.c_str());
      return;
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(sample.utf8);
    for (auto _ : state) reference(sample.utf8, text);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (!quelba::bench::initializeBenchmarks(argc, argv)) return 2;
  quelba::bench::startChecker(argc, argv);

  static const IcuReference icu;
  using quelba::bench::kHugePathBytes;
  using quelba::bench::kLongPathBytes;
  // Every protected character (and a "/" every few), one protected character
  // repeated, and marks only; at 4 KB and at 64 KB.
  const std::string everyProtected = quelba::bench::pathOfEveryCharacter(icu.protectedSet());
  const std::string ohm = "\u2126";
  static std::vector<Sample> samples = {
      {"ascii60", quelba::bench::asciiPath60(), {}},
      {"protected4k", everyProtected, {}},
      {"protected64k", quelba::bench::repeated(everyProtected, kHugePathBytes), {}},
      {"oneProtected4k", quelba::bench::repeated(ohm, kLongPathBytes), {}},
      {"oneProtected64k", quelba::bench::repeated(ohm, kHugePathBytes), {}},
      {"marks4k", quelba::bench::fullwidthLetters(kLongPathBytes), {}},
      {"marks64k", quelba::bench::fullwidthLetters(kHugePathBytes), {}},
  };
  std::printf("samples:");
  for (Sample& sample : samples) {
    const String text(sample.utf8);
    sample.mismatch = compareAnswers(checkerCheck(text), icu.check(sample.utf8));
    std::printf(" %s %d bytes, %d characters, %zu marks;", sample.name.c_str(), LenB(text), Len(text),
                icu.check(sample.utf8).marks.size());
  }
  std::printf(" %d protected characters\n", icu.protectedSet().size());
  std::fflush(stdout);

  // The whole check first, then its steps, to see where the time goes.
  for (const Sample& sample : samples) {
    registerPair(
        "check/" + sample.name, sample, [](const String& text) { benchmark::DoNotOptimize(checkerCheck(text)); },
        // From the same UTF-8 bytes as the checker.
        [](const std::string& utf8, const icu::UnicodeString&) { benchmark::DoNotOptimize(icu.check(utf8)); });
  }
  for (const Sample& sample : samples) {
    registerPair(
        "step protectedNFC/" + sample.name, sample,
        [](const String& text) { benchmark::DoNotOptimize(UnicodeNormalize::NFC_Safety(text)); },
        [](const std::string&, const icu::UnicodeString& text) { benchmark::DoNotOptimize(icu.protectedNFC(text)); });
    registerPair(
        "step NFKC/" + sample.name, sample,
        [](const String& text) { benchmark::DoNotOptimize(UnicodeNormalize::NFKC(text)); },
        [](const std::string&, const icu::UnicodeString& text) { benchmark::DoNotOptimize(icu.nfkc(text)); });
    registerPair(
        "step NFKC each character/" + sample.name, sample,
        [](const String& text) { benchmark::DoNotOptimize(checkerMarks(text)); },
        [](const std::string&, const icu::UnicodeString& text) { benchmark::DoNotOptimize(icu.marks(text)); });
  }

  std::vector<quelba::bench::Goal> goals;
  for (const Sample& sample : samples) {
    if (sample.utf8.size() <= kLongPathBytes) {
      goals.push_back({"check/" + sample.name, quelba::bench::kCheckRatio});
    }
  }
  quelba::bench::ComparisonReporter reporter("checker", "ICU", goals,
                                             {{"64k", "4k", quelba::bench::kSixteenfoldRatio}});
  const int status = quelba::bench::runBenchmarks(reporter);
  quelba::bench::endChecker();
  return status;
}
