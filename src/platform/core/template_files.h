#pragma once
// Where a template's data lies and how it is read: its JSON file, or the Tiled map of a chunk
// converted. Touches nothing of the engine, so that reading ahead can use it beside the frames.
#include <nlohmann/json.hpp>

#include <string>

namespace plat {

struct TemplateFiles {
  std::string json_path, tiled_path;
};
// The files a template of this name would be under `assets` (the folder AssetsDir gives).
TemplateFiles FilesOf(const std::string& name, const std::string& assets);

// Reads a template's data into `data`, with the file it came from. False with `message` naming
// the file and the fault, or with `exists` false when neither file is there.
bool LoadTemplateFile(const std::string& name, const TemplateFiles& files, std::string& file, nlohmann::json& data,
                      std::string& message, bool& exists);

}  // namespace plat
