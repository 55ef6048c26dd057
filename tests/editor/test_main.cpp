// The editor's tests drive real widgets, so one application object, the program's own,
// lives for the whole run.
#include <gtest/gtest.h>

#include "editor/application.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TQuilletApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
