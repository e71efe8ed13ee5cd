#include "app/LogLine.h"

#include <cstdio>

void LogLine(const std::string& Line) {
    std::fprintf(stderr, "gomonets: %s\n", Line.c_str());
}
