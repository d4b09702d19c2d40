// A whole drop check on the real window, offscreen: a drag enter and a drop of
// a real file sent through Qt's event dispatch, the window's check with its
// marks, and the events it leaves pending (the repaint) processed; beside the
// same marks computed straight with ICU. Each sample comes as a long path
// (4 KB) and sixteen times as long (64 KB, nested deeper than a path the
// system takes whole). Goals, as ratios to ICU's check of the same path in the
// same run: the 4 KB drop of marks and each 64 KB drop within 150 times; and
// each 64 KB drop at most 32 times its 4 KB drop (twice linear).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "checker_in_process.h"
#include "comparison_reporter.h"
#include "goals.h"
#include "icu_reference.h"
#include "runtime/array.h"
#include "runtime/class_info.h"
#include "sample_paths.h"

namespace {

using namespace qx;
using quelba::bench::Mark;

// A drop of one local file as a file manager offers it: its path bytes in a
// text/uri-list.
std::unique_ptr<QMimeData> fileDrop(const std::string& path) {
  auto data = std::make_unique<QMimeData>();
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  data->setData("text/uri-list", "file://" + bytes.toPercentEncoding("/") + "\r\n");
  return data;
}

// Sends the drag enter and the drop; answers whether the window took it.
bool deliverDrop(app::Window1& window, const QMimeData& data) {
  const QPoint at(200, 80);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.widget(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.widget(), &drop);
  return drop.isAccepted();
}

std::vector<Mark> windowMarks(app::Window1& window) {
  auto starts = checkedCast<Int32Array>(std::get<Ref<Object>>(getProperty(window, "arrPos")));
  auto lengths = checkedCast<Int32Array>(std::get<Ref<Object>>(getProperty(window, "arrLen")));
  std::vector<Mark> marks;
  for (std::int32_t i = 0; i <= starts->ubound() && i <= lengths->ubound(); ++i) {
    marks.push_back(Mark{starts->at(i), lengths->at(i)});
  }
  return marks;
}

struct Sample {
  std::string name;
  std::string path;
  std::unique_ptr<QMimeData> drop;
  std::string mismatch;  // why the window and ICU disagree; empty when they agree
};

// One drop, untimed: the window must show the path and the marks ICU finds.
std::string verify(app::Window1& window, const Sample& sample, const quelba::bench::IcuReference& icu) {
  if (sample.path.empty()) return "the sample file could not be made";
  if (!deliverDrop(window, *sample.drop)) return "the window refused the drop";
  QApplication::processEvents();
  if (window.TextArea1()->Text().utf8() != sample.path) return "the window does not show the dropped path";
  const std::vector<Mark> expected = icu.check(sample.path).marks;
  const std::vector<Mark> shown = windowMarks(window);
  if (shown != expected) {
    return "the window marks " + std::to_string(shown.size()) + " characters, ICU " + std::to_string(expected.size());
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (!quelba::bench::initializeBenchmarks(argc, argv)) return 2;
  static Ref<app::Window1> window = quelba::bench::startChecker(argc, argv);
  static const quelba::bench::IcuReference icu;

  static std::vector<Sample> samples;
  {
    static quelba::bench::ScratchFolder scratch;
    // A clean path of exactly 60 characters: the file name takes what is left.
    const std::size_t nameLength = 60 - scratch.path().size() - std::string("/Documents/Reports/").size();
    const std::string name = std::string("quarterly-summary-final-version-2024").substr(0, nameLength - 4) + ".txt";
    samples.push_back({"clean60", scratch.createNested({"Documents", "Reports", name}), nullptr, {}});
    // Every protected character in turn, one protected character repeated,
    // and marks only; each in a folder of its own.
    const std::vector<std::string> everyProtected = quelba::bench::charactersOf(icu.protectedSet());
    const std::vector<std::string> ohm = {"\u2126"};
    const struct {
      const char* name;
      const std::vector<std::string>& characters;
    } kinds[] = {{"protected", everyProtected}, {"oneProtected", ohm}, {"marks", quelba::bench::fullwidthAlphabet()}};
    for (const auto& kind : kinds) {
      for (const auto& [size, bytes] :
           {std::pair{"4k", quelba::bench::kLongPathBytes}, std::pair{"64k", quelba::bench::kHugePathBytes}}) {
        const std::string sampleName = std::string(kind.name) + size;
        std::vector<std::string> names = scratch.namesOf(kind.characters, bytes - sampleName.size() - 1);
        names.insert(names.begin(), sampleName);
        samples.push_back({sampleName, scratch.createNested(names), nullptr, {}});
      }
    }
  }
  std::printf("samples:");
  for (Sample& sample : samples) {
    sample.drop = fileDrop(sample.path);
    sample.mismatch = verify(*window, sample, icu);
    const auto answers = icu.check(sample.path);
    std::printf(" %s %zu bytes, %d characters, %zu marks;", sample.name.c_str(), sample.path.size(),
                icu::UnicodeString::fromUTF8(sample.path).countChar32(), answers.marks.size());
  }
  std::printf("\n");
  std::fflush(stdout);

  for (const Sample& sample : samples) {
    auto skipped = [&sample](benchmark::State& state) {
      if (sample.mismatch.empty()) return false;
      state.SkipWithError(sample.mismatch.c_str());
      return true;
    };
    // The drop as the user sees it: the check and the frame that shows it.
    benchmark::RegisterBenchmark(("drop/" + sample.name + "/checker").c_str(), [&sample, skipped](benchmark::State& state) {
      if (skipped(state)) return;
      for (auto _ : state) {
        benchmark::DoNotOptimize(deliverDrop(*window, *sample.drop));
        QApplication::processEvents();
      }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("drop/" + sample.name + "/ICU").c_str(), [&sample, skipped](benchmark::State& state) {
      if (skipped(state)) return;
      for (auto _ : state) benchmark::DoNotOptimize(icu.check(sample.path));
    })->Unit(benchmark::kMillisecond);
    // Its parts: the window's drop handler alone, and the repaint after it.
    benchmark::RegisterBenchmark(("step drop handler/" + sample.name + "/checker").c_str(),
                                 [&sample, skipped](benchmark::State& state) {
                                   if (skipped(state)) return;
                                   for (auto _ : state) {
                                     benchmark::DoNotOptimize(deliverDrop(*window, *sample.drop));
                                     state.PauseTiming();
                                     QApplication::processEvents();
                                     state.ResumeTiming();
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
    // The handler when the text area has no focus, so that the held selection
    // is not put into the widget at every mark: what the check costs apart
    // from moving the widget's cursor.
    benchmark::RegisterBenchmark(("step drop handler, text area unfocused/" + sample.name + "/checker").c_str(),
                                 [&sample, skipped](benchmark::State& state) {
                                   if (skipped(state)) return;
                                   for (auto _ : state) {
                                     state.PauseTiming();
                                     window->TextArea1()->focusChanged(false);
                                     state.ResumeTiming();
                                     benchmark::DoNotOptimize(deliverDrop(*window, *sample.drop));
                                     state.PauseTiming();
                                     QApplication::processEvents();
                                     state.ResumeTiming();
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("step repaint/" + sample.name + "/checker").c_str(),
                                 [&sample, skipped](benchmark::State& state) {
                                   if (skipped(state)) return;
                                   for (auto _ : state) {
                                     state.PauseTiming();
                                     deliverDrop(*window, *sample.drop);
                                     state.ResumeTiming();
                                     QApplication::processEvents();
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
  }

  std::vector<quelba::bench::Goal> goals = {{"drop/marks4k", quelba::bench::kDropRatio}};
  for (const Sample& sample : samples) {
    if (sample.path.size() > quelba::bench::kLongPathBytes) {
      goals.push_back({"drop/" + sample.name, quelba::bench::kDropRatio});
    }
  }
  quelba::bench::ComparisonReporter reporter("checker", "ICU", goals,
                                             {{"64k", "4k", quelba::bench::kSixteenfoldRatio}});
  const int status = quelba::bench::runBenchmarks(reporter);
  samples.clear();
  window.reset();
  quelba::bench::endChecker();
  return status;
}
