// Drive letters from the unit mask that a volume arrival or removal carries (bit 0 is A, bit 25 is Z).
#pragma once

#include <cstdint>
#include <string>

namespace pellaro {

// The letter of a volume notification as one-character text: mask 16 gives "E". When several
// bits are set the highest letter is taken (the device's last volume); a mask without a drive
// bit (0, or only bits above Z) gives the empty text instead of a letter that names no drive.
std::string DriveLetterFromUnitMask(std::uint32_t unitMask);

// Every letter of the mask, from A up: one device can bring several volumes ("EF").
std::string DriveLettersFromUnitMask(std::uint32_t unitMask);

}  // namespace pellaro
