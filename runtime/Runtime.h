// The runtime stand-in in one include.
#pragma once

#include "runtime/Array.h"
#include "runtime/DateTime.h"
#include "runtime/Encoding.h"
#include "runtime/Enumerable.h"
#include "runtime/Exception.h"
#include "runtime/List.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
