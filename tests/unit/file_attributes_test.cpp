#include "driver/file_attributes.h"

#include <gtest/gtest.h>
TEST(FileAttributes, Placeholder) {}
