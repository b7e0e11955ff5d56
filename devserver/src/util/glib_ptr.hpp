// The dev server's GLib handles are the project's shared ones (common/norvex/glib_ptr.h), named here
// in the dev server's namespace so its code and tests keep spelling them as before.
#pragma once

#include "norvex/glib_ptr.h"

namespace norvex::dev {

using norvex::adopt;
using norvex::GBytesPtr;
using norvex::GCharPtr;
using norvex::GErrorPtr;
using norvex::GHashTablePtr;
using norvex::GMainLoopPtr;
using norvex::GObjectPtr;
using norvex::GObjectUnref;
using norvex::GUriPtr;
using norvex::retain;
using norvex::SourceId;

}  // namespace norvex::dev
