/*
 * Lists the circuit folders and searches them for a circuit near a first fix. The folders from
 * circuitDirectories() go to searchCircuits(), which reads the files one by one through
 * readCircuitFile() and stops at the first match. A file that fails adds its error to problems and
 * the search goes on.
 */
#include "timing/circuit_files.h"

#include "platform/base/storage/atomic_file.h"

#include <algorithm>
#include <filesystem>

namespace timing {

std::vector<std::string> circuitDirectories(const std::string& dataDir,
                                            const std::string& resourceDir) {
    std::vector<std::string> out;
    if (!dataDir.empty()) out.push_back(dataDir + "/circuits");
    if (!resourceDir.empty()) out.push_back(resourceDir + "/circuits");
    return out;
}

common::Result<Circuit> readCircuitFile(const std::string& path) {
    auto text = platform::readStoredFile(path, MAX_CIRCUIT_FILE_BYTES);
    if (!text) return common::fail(path + ": " + text.error(), text.kind());
    return parseCircuit(*text, path);
}

CircuitSearch searchCircuits(const std::vector<std::string>& dirs, const Fix& first) {
    CircuitSearch out;
    for (const std::string& dir : dirs) {
        std::vector<std::string> files;
        std::error_code ec;
        // The error_code overloads keep a missing or unreadable folder from throwing: the loop
        // just ends, and nothing is added to problems.
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".json") files.push_back(it->path().string());
        // Directory iteration has no specified order; without the sort, two circuits in reach of
        // the fix could win by turns.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            auto circuit = readCircuitFile(file);
            if (!circuit) {
                out.problems.push_back(circuit.error());
                continue;
            }
            const std::vector<Circuit> one{*circuit};
            if (findCircuit(one, first)) {
                out.circuit = std::move(*circuit);
                out.path = file;
                return out;
            }
        }
    }
    return out;
}

} // namespace timing
