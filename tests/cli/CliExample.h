#pragma once

#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>
#include <string>

// The worked example: text at $100 ("HI", "YOU", "OK"), 2-byte pointers at $200.
inline std::string ExampleImage() {
    using namespace std::string_literals;
    std::string image(0x208, '\xEE');
    image.replace(0x100, 10, "HI\0YOU\0OK\0"s);
    image.replace(0x200, 8, "\x00\x01\x03\x01\x07\x01\x03\x01"s);
    return image;
}

inline std::string ExampleConfig(const std::string& file) {
    return "File=" + file +
           "\r\nTextBlockOffset=$100\r\nTextBlockSize=10\r\nTextMultiply=1\r\nStopData=00\r\n"
           "PtrBlockOffset=$200\r\nPtrBlockSize=8\r\nPtrSize=2\r\nPtrReference=0\r\nPtrStep=2\r\n"
           "PtrInterval=0\r\nMotorola=False\r\n";
}

// A temporary folder with the example image and, in configs/, its
// configuration file naming the image relative to itself.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("example.bin", ExampleImage());
        std::filesystem::create_directories(dir.Path() / "configs");
        config = dir.Write("configs/example.cfg", ExampleConfig("../example.bin"));
    }
    TTempDir dir;
    std::string config;
};
