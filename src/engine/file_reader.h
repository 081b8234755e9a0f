// Sequential raw reading of a local file: the platform's reader, under its engine name.
#pragma once

#include "platform/file_system.h"
