#pragma once

#include <memory>
#include <vector>

class CParameter;

// Parameter records are shared between a menu, the drive's status poll list, the communication
// thread's poll list and its pending background write; a record lives as long as any of them holds it.
using ParamPtr = std::shared_ptr<CParameter>;
using ParamList = std::vector<ParamPtr>;
