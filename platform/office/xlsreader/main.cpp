// arvena-xls-reader <file> <max rows> <max columns> <max cells>: the values
// of an .xls, read with freexl, as lines on standard output:
//   S <sheet name>
//   C <row> <column> <kind> <value>     kind: n number, s text, d date,
//                                       t date and time, h time
// Texts escape "\" and line breaks. freexl runs in this process of its own
// because it is not safe on every damaged file: a crash here is a refused
// file there. Exit codes: 0 read, 2 not an .xls, 3 too large, 4 encrypted.
#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void writeEscaped(const char *s)
{
    for (; s && *s; ++s) {
        if (*s == '\\')
            std::fputs("\\\\", stdout);
        else if (*s == '\n')
            std::fputs("\\n", stdout);
        else if (*s == '\r')
            std::fputs("\\r", stdout);
        else
            std::fputc(*s, stdout);
    }
    std::fputc('\n', stdout);
}

struct Handle {
    const void *xls = nullptr;
    ~Handle()
    {
        if (xls)
            freexl_close(xls);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const unsigned long maxRows = std::strtoul(argv[2], nullptr, 10);
    const unsigned long maxColumns = std::strtoul(argv[3], nullptr, 10);
    const unsigned long long maxCells = std::strtoull(argv[4], nullptr, 10);
    Handle h;
    if (freexl_open(argv[1], &h.xls) != FREEXL_OK)
        return 2;
    unsigned int password = 0, sheets = 0;
    if (freexl_get_info(h.xls, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
        freexl_get_info(h.xls, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return 2;
    if (password != FREEXL_BIFF_PLAIN)
        return 4;
    unsigned long long cells = 0;
    for (unsigned int s = 0; s < sheets && s < 0xffff; ++s) {
        const char *name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(h.xls, (unsigned short)s, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(h.xls, (unsigned short)s) != FREEXL_OK ||
            freexl_worksheet_dimensions(h.xls, &rows, &columns) != FREEXL_OK)
            return 2;
        if (rows > maxRows || columns > maxColumns || (cells += (unsigned long long)rows * columns) > maxCells)
            return 3;
        std::fputs("S ", stdout);
        writeEscaped(name);
        for (unsigned int row = 0; row < rows; ++row)
            for (unsigned short col = 0; col < columns; ++col) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h.xls, row, col, &v) != FREEXL_OK)
                    continue;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    std::printf("C %u %u n %d\n", row, col, v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    std::printf("C %u %u n %.17g\n", row, col, v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const char kind = v.type == FREEXL_CELL_DATE       ? 'd'
                                      : v.type == FREEXL_CELL_DATETIME ? 't'
                                      : v.type == FREEXL_CELL_TIME     ? 'h'
                                                                       : 's';
                    std::printf("C %u %u %c ", row, col, kind);
                    writeEscaped(v.value.text_value);
                    break;
                }
                default:
                    break;
                }
            }
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}
