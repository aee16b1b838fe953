#pragma once
// Flags of CFileXML and the FILE_TYPE codes of the tagged file header.

#include <cstdint>

constexpr uint32_t FXF_READ = 0x1;              // accessors compare the current tag and consume values
constexpr uint32_t FXF_WRITE = 0x2;             // accessors append elements
constexpr uint32_t FXF_NO_PROLOG = 0x4;         // bare tagged text: no prolog, header, compression or trailer
constexpr uint32_t FXF_PROLOG_ONLY = 0x8;       // the prolog line only
constexpr uint32_t FXF_NO_BUFFER = 0x10;        // no buffer and no start; the downloader hands the bytes over
constexpr uint32_t FXF_NO_COMPRESS = 0x20;      // body written as plain text
constexpr uint32_t FXF_FIXED_HEADER = 0x40;     // FILE_DATE 2000-01-01 12:00:00 local, APP_VERSION 0
constexpr uint32_t FXF_SHARED_UPDATE = 0x80;    // file: deny-write sharing (reading opens read-write)
constexpr uint32_t FXF_SHARE_READ = 0x100;      // file reading: read-only, deny-none sharing
constexpr uint32_t FXF_WRITE_DEFAULTS = 0x200;  // skip-default accessors write defaults too
constexpr uint32_t FXF_QUIET = 0x400;           // no box for "Invalid File Format" at construction

constexpr int32_t FILE_TYPE_NONE = 0;              // exports and other untyped buffers
constexpr int32_t FILE_TYPE_VOKLAMAR_PROJECT = 1;  // project file of the sibling product Voklamar
constexpr int32_t FILE_TYPE_PROJECT = 5;           // project file, also GetProject/SetProject text
constexpr int32_t FILE_TYPE_INIT_DATA = 6;         // initialization data
constexpr int32_t FILE_TYPE_DULO_PROJECT = 8;      // project file of the sibling product Dulo
constexpr int32_t FILE_TYPE_PRODUCT_TYPES = 101;   // "ptype_0.mod"
constexpr int32_t FILE_TYPE_PRODUCT = 102;         // product file
constexpr int32_t FILE_TYPE_PART = 103;            // single part file "part_%d.mod"
constexpr int32_t FILE_TYPE_CABLE = 104;           // cable file "cable_%x.mod"
constexpr int32_t FILE_TYPE_SIGNAL_DEFS = 105;     // payload, protocol and signal definitions "ppsc_%d.mod"
constexpr int32_t FILE_TYPE_PRICE_LIST = 107;      // price list
constexpr int32_t FILE_TYPE_DESIGN_RULES = 111;    // design rule files
constexpr int32_t FILE_TYPE_CABLE_TYPES = 112;     // cable-type files of the data folder
constexpr int32_t FILE_TYPE_LISTING = 114;         // product and catalog listings
constexpr int32_t FILE_TYPE_CONNECTORS = 116;      // connector files
constexpr int32_t FILE_TYPE_ADDONS = 119;          // add-on parts file
constexpr int32_t FILE_TYPE_PART_BLOCK = 120;      // part block file "part_%x.mod"
constexpr int32_t FILE_TYPE_META_RULES = 121;      // meta rule file
constexpr int32_t FILE_TYPE_LOOKUPS = 122;         // lookup tables "look_%d.mod"
constexpr int32_t FILE_TYPE_PART_INDEX = 123;      // part index, plain text lines in the body
constexpr int32_t FILE_TYPE_LINKS = 124;           // document link file "link_%d.mod"
