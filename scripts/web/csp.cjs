// The Content-Security-Policy the page needs, for a host to send as a header too: the one the page
// carries in its own meta tag (web/index.html: its own files only, WebAssembly compiled from its
// own file, the art the game decodes from blob: addresses). frame-ancestors, which only a header
// can carry, is the host's choice: a game portal shows the page in a frame.
//   node csp.cjs INDEX_HTML     prints the policy for that page (scripts/web.sh dist uses it)
'use strict';
const fs = require('fs');

// The page's own policy, or null when it has none.
function policy(html) {
  const meta = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(html);
  return meta ? meta[1] : null;
}

module.exports = { policy };

if (require.main === module) {
  const [file] = process.argv.slice(2);
  if (!file) {
    console.error('usage: node csp.cjs INDEX_HTML');
    process.exit(2);
  }
  let html;
  try {
    html = fs.readFileSync(file, 'utf8');
  } catch (e) {
    console.error(`csp: cannot read ${file}: ${e.message}`);
    process.exit(2);
  }
  const p = policy(html);
  if (!p) {
    console.error(`csp: ${file} carries no Content-Security-Policy meta tag`);
    process.exit(2);
  }
  console.log(p);
}
