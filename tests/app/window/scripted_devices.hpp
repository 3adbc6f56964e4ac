#pragma once
// The test program's audio devices when SONDREL_TEST_DEVICES is set: the program's own opener and
// device list over fakes, so the record screen shows the texts the opener makes. There is no
// default input; "Line (USB CODEC)" is held by another program, so it falls back from exclusive
// use to the system's mixer at 48 kHz, with its output partner "Speakers (USB CODEC)" at 44.1 kHz;
// "Mic (USB Audio)" is taken for exclusive use at 96 kHz, 24 bits.

#include <vector>

#include "app/records/page_records.hpp"
#include "player/open_input.hpp"

namespace sondrel::test {

const AudioSystem& scripted_devices();
InputOpener scripted_device_opener();
std::vector<InputDeviceDto> scripted_device_list();

}  // namespace sondrel::test
