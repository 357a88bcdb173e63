// The runtime stand-in in one include.
#pragma once

#include "Array.h"
#include "DateTime.h"
#include "Encoding.h"
#include "Enumerable.h"
#include "Exception.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"
#include "String.h"
