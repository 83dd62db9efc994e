#pragma once
#include <array>
using Sha256 = std::array<unsigned char, 32>;
