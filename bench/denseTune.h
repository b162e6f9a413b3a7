// The dense benchmark tune: nine busy channels, four-operator voices, riffs and slides.
#pragma once

// Makes it the live tune (newTune, then the instruments, riffs, patterns and order list).
void buildDenseTune();
