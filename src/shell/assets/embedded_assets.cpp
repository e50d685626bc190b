#include "shell/assets/embedded_assets.h"
namespace velmora {
std::optional<std::string> embedded_asset(std::string_view path) {
  if (path == "/index.html") return std::string("<!doctype html><html><head><title>Velmora</title><script type=\"module\" src=\"/assets/app.js\"></script></head><body><div id=\"root\">boot</div></body></html>");
  if (path == "/assets/app.js") return std::string("const r=document.getElementById('root');window.__velmora_event=(n,p)=>{document.title=n;};fetch('ipc://localhost/app_info',{method:'POST',body:'{}'}).then(x=>x.json()).then(v=>{r.textContent=v.name+' '+v.version;}).catch(e=>{r.textContent='failed '+e;});");
  return std::nullopt;
}
std::string_view embedded_asset_type(std::string_view path) {
  return path.ends_with(".js") ? "text/javascript" : "text/html";
}
std::vector<std::string> embedded_script_hashes(std::string_view) { return {}; }
}  // namespace velmora
