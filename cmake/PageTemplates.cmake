# Writes the five page templates into OUT from one page frame (PARTS/page.htm): the head, the
# marker lines and the foot are the frame's; each page names its title, its body style, what the
# generated part is, and the scripts its viewer needs. A template is rewritten only when its
# text changed.
# Usage: cmake -DPARTS=<folder of the parts> -DOUT=<Templates folder> -P PageTemplates.cmake
cmake_minimum_required(VERSION 3.21)
file(READ ${PARTS}/page.htm _frame)
file(MAKE_DIRECTORY ${OUT})

set(_colours "body { font-family: Verdana, Arial, sans-serif; font-size: 10pt; color: #222; background: #fff; margin: 1em 2em; }")
# The What's New page takes its colours from the site's settings, in the body tag it generates.
set(_site_colours "/* The page and text colours are the site's What's New settings (the generated body tag). */
body { font-family: Verdana, Arial, sans-serif; font-size: 10pt; margin: 1em 2em; }")

function(page_template file title content style)
  set(PAGE_TITLE "${title}")
  set(PAGE_CONTENT "${content}")
  set(PAGE_BODY_STYLE "${style}")
  set(PAGE_SCRIPTS "")
  if(ARGC GREATER 4)
    file(READ ${PARTS}/${ARGV4} PAGE_SCRIPTS)
  endif()
  string(CONFIGURE "${_frame}" _page @ONLY)
  file(WRITE ${OUT}/${file}.new "${_page}")
  file(COPY_FILE ${OUT}/${file}.new ${OUT}/${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}/${file}.new)
endfunction()

page_template(html_index_template.htm "Keyword Index" "keyword index" "${_colours}")
page_template(java_index_template.htm "Keyword Index" "keyword index" "${_colours}" java_index_scripts.htm)
page_template(htmlsitemap-template.htm "Site Map" "site map" "${_colours}")
page_template(java_sitemap_template.htm "Site Map" "site map" "${_colours}" java_sitemap_scripts.htm)
page_template(whatsnew_template.htm "What's New" "list of new pages" "${_site_colours}")
