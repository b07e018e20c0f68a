// Run from inside an unpacked package, beside the program: answers where the
// program's own lookups find the PDF reader and each named resource, and the
// page count of a PDF read through that reader, one "key=value" per line
// (empty when not found or not read).
//
// Usage: vellicor-package-probe <pdf> [<subdirectory>/<file name>]...
#include "Platform/HelperProgramLocator.h"
#include "Platform/PDFReadOptions.h"
#include "Platform/PDFReadResult.h"
#include "Platform/PDFReaderProcess.h"
#include "Platform/ResourceLocator.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace vellicor;
    if (argc < 2) {
        std::cerr << "usage: vellicor-package-probe <pdf> [<subdirectory>/<file name>]...\n";
        return 2;
    }
    const auto reader = HelperProgramLocator::standard().locate(PDFReaderProcess::programName);
    std::cout << "reader=" << (reader ? reader->string() : std::string()) << '\n';

    const auto resources = ResourceLocator::standard();
    for (int index = 2; index < argc; ++index) {
        const std::filesystem::path resource(argv[index]);
        const auto found = resources.locate(resource.parent_path().string(), resource.filename().string());
        std::cout << "resource " << resource.string() << '=' << (found ? found->string() : std::string())
                  << '\n';
    }

    std::string pages;
    try {
        const auto result = PDFReaderProcess::standard().readFile(argv[1], PDFReadOptions{});
        if (result.isRead()) {
            pages = std::to_string(result.reading.pageCount);
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
    }
    std::cout << "pages=" << pages << '\n';
    return 0;
}
