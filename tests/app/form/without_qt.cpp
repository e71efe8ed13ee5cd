// The generated table on its own, as the window without Qt includes it: no Qt header is on
// this file's include path, so any Qt type in the table fails the build here.
#include "app/form/Unit1Form.h"

#include <iterator>

static_assert(form::Form1Description.ControlCount ==
              static_cast<std::int32_t>(std::size(form::Form1Controls)));
