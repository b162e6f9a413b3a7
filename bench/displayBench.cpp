// The cost of presenting a full screen of changed cells, in each display path, and of the
// software path's rasteriser alone. The presentation benchmarks need an X display (DISPLAY);
// bench/appTimings.py runs them under Xvfb.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "app/display.h"
#include "app/displayState.h"
#include "app/rasteriser.h"
#include "app/textScreen.h"

namespace {

// Every cell different from the last presentation: character and colours step on.
void changeEveryCell(uint16_t step) {
  for (int i = 0; i < screenCells; ++i) {
    textScreen.cells[i] = static_cast<ScreenCell>((i + step * 0x0101) & 0x7FFF);
  }
}

void presentWith(benchmark::State& state, bool (*open)(), bool crt) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !open()) {
    state.SkipWithError("no display for this path");
    SDL_Quit();
    return;
  }
  crtEffectOn = crt;
  if (crt) {
    SDL_SetWindowSize(window, 960, 600);
    resizeDisplay(960, 600);
  }
  uint16_t step = 0;
  for (auto _ : state) {
    changeEveryCell(++step);
    presentScreen(false);
  }
  state.counters["width"] = windowWidth;
  state.counters["height"] = windowHeight;
  closeDisplay();
  SDL_Quit();
}

void BM_PresentOpenGl(benchmark::State& state) { presentWith(state, openGlDisplay, false); }
void BM_PresentOpenGlCrt(benchmark::State& state) { presentWith(state, openGlDisplay, true); }
void BM_PresentSoftware(benchmark::State& state) { presentWith(state, openSoftwareDisplay, false); }

void BM_RasteriseFullScreen(benchmark::State& state) {
  std::vector<uint8_t> picture(pictureWidth * pictureHeight * 4);
  std::vector<ScreenCell> cache(screenCells);
  uint16_t step = 0;
  for (auto _ : state) {
    changeEveryCell(++step);
    rasteriseScreen(picture.data(), pictureWidth * 4, textScreen, cache.data(), {});
    benchmark::DoNotOptimize(picture.data());
  }
}

}  // namespace

BENCHMARK(BM_RasteriseFullScreen);
BENCHMARK(BM_PresentOpenGl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentOpenGlCrt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentSoftware)->Unit(benchmark::kMicrosecond);
