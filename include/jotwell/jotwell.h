// Jotwell: the whole exported interface.
#pragma once

#include <jotwell/admin.h>
#include <jotwell/config.h>
#include <jotwell/context.h>
#include <jotwell/device.h>
#include <jotwell/export.h>
#include <jotwell/importance.h>
#include <jotwell/jotwell_init_exit.h>
#include <jotwell/kitbase/exception.h>
#include <jotwell/kitbase/native.h>
#include <jotwell/kitbase/portable.h>
#include <jotwell/kitbase/xml.h>
#include <jotwell/logger.h>
#include <jotwell/low_level_api.h>
#include <jotwell/printf.h>
#include <jotwell/scopes.h>
#include <jotwell/simpletime.h>
