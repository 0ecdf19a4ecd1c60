// Pictures decoded and compressed once per run of the program, shared by its documents.
#pragma once

#include <string>

#include "pdf/pdf_objects.h"

namespace corvane {

// The pictures met so far in this run of the program, by path, with the identity of the file they
// came from: a letterhead is decoded and compressed once, not once per document, and decoded again
// as soon as the file is replaced, touched or gone (gone: the decoder names it in its error).
// Throws PdfError when the file is no readable PNG.
PdfFileWriter::Picture CachedPicture(const std::string& file);

}  // namespace corvane
