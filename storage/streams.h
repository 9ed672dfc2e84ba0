#pragma once
// The stream classes in one include.
#include "storage/filestream.h"
#include "storage/memorystream.h"
#include "storage/tstream.h"
