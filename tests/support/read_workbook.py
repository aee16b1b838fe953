#!/usr/bin/python3
"""Prints a workbook as openpyxl reads it, as one JSON object on standard output:

{"keywords": ..., "sheets": [{"name": ..., "merged": ["E5:F5", ...],
  "columns": [{"min": 1, "max": 1, "width": 10.71}, ...],
  "cells": {"A1": {"value": ..., "formula": "=D2*E2" or null, "cached": ...,
                   "type": "s"|"n"|"f"|..., "format": "General", "fill": "C0C0C0" or null,
                   "fillType": "solid" or null,
                   "border": {"left": [style, "333333"], "right": ..., "top": ..., "bottom": ...},
                   "align": "left" or null, "wrap": true|false}}}]}

Colours are RRGGBB (the alpha byte dropped); strings with their _xHHHH_
escapes decoded, as Excel reads them. Exit status 2 with the reason on
standard error when the file cannot be read.
"""
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape


def colour(c):
    if c is None or c.type != "rgb" or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:]


def side(s):
    return [s.style, colour(s.color) if s.color is not None else None]


def main(path):
    try:
        formulas = openpyxl.load_workbook(path)
        cached = openpyxl.load_workbook(path, data_only=True)
    except Exception as e:  # a reader's refusal is the answer the caller wants
        print("cannot read %s: %s" % (path, e), file=sys.stderr)
        return 2
    out = {"keywords": formulas.properties.keywords, "sheets": []}
    for ws in formulas.worksheets:
        wc = cached[ws.title]
        sheet = {"name": ws.title, "merged": sorted(str(r) for r in ws.merged_cells.ranges), "columns": [], "cells": {}}
        for key, dim in sorted(ws.column_dimensions.items(), key=lambda kv: kv[1].min or 0):
            if dim.width:
                sheet["columns"].append({"min": dim.min, "max": dim.max, "width": dim.width})
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None and not cell.has_style:
                    continue
                value = cell.value
                # Strings keep control characters as _xHHHH_ escapes (a CR as
                # _x000D_), which Excel decodes and this openpyxl does not.
                if isinstance(value, str) and cell.data_type == "s":
                    value = unescape(value)
                formula = value if isinstance(value, str) and cell.data_type == "f" else None
                fill = cell.fill
                sheet["cells"][cell.coordinate] = {
                    "value": None if formula is not None else value,
                    "formula": formula,
                    "cached": wc[cell.coordinate].value,
                    "type": cell.data_type,
                    "format": cell.number_format,
                    "fill": colour(fill.fgColor) if fill is not None and fill.fill_type else None,
                    "fillType": fill.fill_type if fill is not None else None,
                    "border": {k: side(getattr(cell.border, k)) for k in ("left", "right", "top", "bottom")},
                    "align": cell.alignment.horizontal,
                    "wrap": bool(cell.alignment.wrap_text),
                }
        out["sheets"].append(sheet)
    json.dump(out, sys.stdout, default=str)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: read_workbook.py FILE.xlsx", file=sys.stderr)
        sys.exit(64)
    sys.exit(main(sys.argv[1]))
