# Writes the five page templates into OUT from one page frame (PARTS/page.htm): the head, the
# marker lines and the foot are the frame's; each page names its title, its body style, what the
# generated part is, and the scripts its viewer needs. A template is rewritten only when its
# text changed.
# The RDF site-map page of the Helpers folder is made from its own frame with the same loader.
# Usage: cmake -DPARTS=<folder of the parts> -DOUT=<Templates folder> -DHELPERS=<Helpers folder>
#        -P PageTemplates.cmake
cmake_minimum_required(VERSION 3.21)
file(READ ${PARTS}/page.htm _frame)
file(MAKE_DIRECTORY ${OUT})

set(_colours "body { font-family: Verdana, Arial, sans-serif; font-size: 10pt; color: #222; background: #fff; margin: 1em 2em; }")
# The What's New page takes its colours from the site's settings, in the body tag it generates.
set(_site_colours "/* The page and text colours are the site's What's New settings (the generated body tag). */
body { font-family: Verdana, Arial, sans-serif; font-size: 10pt; margin: 1em 2em; }
body::before { content: \"What's New\"; display: block; font-size: 14pt; font-weight: bold; color: #143c6e; margin: 0.67em 0; }")
# Most pages open their body and heading in the template; the What's New page's generated part
# opens its own body (with the site's colours) and leaves its font open, so its template opens
# neither and closes the font: a second body would be an error, and a heading before the body
# would open one. The heading is drawn by the style above instead.
set(_open "<body>\n<h1>@PAGE_TITLE@</h1>\n")

# Writes text to path only when it changed.
function(write_if_changed path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

function(read_scripts out)
  set(_all "")
  foreach(_part IN LISTS ARGN)
    file(READ ${PARTS}/${_part} _script)
    string(APPEND _all "${_script}")
  endforeach()
  set(${out} "${_all}" PARENT_SCOPE)
endfunction()

function(page_template file title content style)
  set(PAGE_TITLE "${title}")
  set(PAGE_CONTENT "${content}")
  set(PAGE_BODY_STYLE "${style}")
  if(NOT DEFINED PAGE_OPEN)
    string(CONFIGURE "${_open}" PAGE_OPEN @ONLY)
  endif()
  # The parts after the style are the viewer's scripts, in order.
  read_scripts(PAGE_SCRIPTS ${ARGN})
  string(CONFIGURE "${_frame}" _page @ONLY)
  write_if_changed(${OUT}/${file} "${_page}")
endfunction()

page_template(html_index_template.htm "Keyword Index" "keyword index" "${_colours}")
page_template(java_index_template.htm "Keyword Index" "keyword index" "${_colours}" case_fold.htm data_loader.htm
              java_index_scripts.htm)
page_template(htmlsitemap-template.htm "Site Map" "site map" "${_colours}")
page_template(java_sitemap_template.htm "Site Map" "site map" "${_colours}" data_loader.htm java_sitemap_scripts.htm)
set(PAGE_OPEN "")
set(PAGE_CLOSE "</font>\n")
page_template(whatsnew_template.htm "What's New" "list of new pages" "${_site_colours}")
unset(PAGE_OPEN)
unset(PAGE_CLOSE)

if(HELPERS)
  file(READ ${PARTS}/rdf_page.htm _rdf_frame)
  read_scripts(PAGE_SCRIPTS data_loader.htm)
  string(CONFIGURE "${_rdf_frame}" _rdf @ONLY)
  write_if_changed(${HELPERS}/rdf.htm "${_rdf}")
endif()
