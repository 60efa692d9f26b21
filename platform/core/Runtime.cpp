// The running engine, as the layers below the engine see it.
#include "platform/core/Runtime.h"

namespace eng {

Runtime* Runtime::current_ = nullptr;

}  // namespace eng
