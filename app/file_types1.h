// FileTypes1: the application's one declared file type, "Unknown document".
#pragma once

#include "gui/file_type.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace FileTypes1 {

// The declared type; nil until _Initialize, released at the end of the run.
extern qx::Ref<qx::FileType> pUnknownDocument;

// Makes the type and declares it to the framework.
void _Initialize();
// The file type set string for the window's drop registration.
qx::String All();

}  // namespace FileTypes1
