#include "StandInDevice.h"
