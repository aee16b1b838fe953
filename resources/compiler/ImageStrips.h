#pragma once
// The image strips of the PNG resources, drawn with the drawing layer: an
// image whose meaning the system gives gets a glyph of it, any other a tile
// with its number.

#include <vector>

#include "platform/draw/Gdi.h"

struct ImageStrip {
    int id;
    int count, cx, cy;
    bool packedDib;  // a BITMAP resource (for the bitmap path) rather than a PNG
};

// Every strip the resource table may name.
const std::vector<ImageStrip>& ImageStrips();

// A 32-bit top-down bitmap of count x cx by cy with straight alpha; null for
// an unknown id.
HBITMAP DrawImageStrip(int id);
