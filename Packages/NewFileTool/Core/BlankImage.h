#pragma once
#include <memory>
#include <string>

#include "NewFileTool/Core/NewFileError.h"
#include "PellomarCore/Core/ImageEncoder.h"

// Blank images for the catalogue's image kinds: white, 1920 x 1080 pixels,
// without transparency. PNG and JPEG go through the image encoder the caller
// hands in; the Photoshop document and the SVG drawing are written
// byte for byte here. Nothing is cached: every call builds its image anew.
namespace BlankImage {
constexpr int width = 1920;
constexpr int height = 1080;

// The encoded white image; couldNotWrite when there is no encoder or it fails.
NewFileResult<std::string> encode(const ImageEncoder* encoder, const std::string& contentType,
                                  const ImageEncoder::Properties& properties);
// A Photoshop document: RGB, 8 bits per channel, PackBits-compressed rows.
std::string psd();
// An SVG drawing of a white rectangle, four lines, 190 bytes.
std::string svg();
}  // namespace BlankImage
