#pragma once
// Driver for the stand-in device (tests/device/standin_device.py); filled in with the device.
